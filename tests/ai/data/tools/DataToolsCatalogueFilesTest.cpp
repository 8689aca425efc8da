// data_save_column on the catalogue's own file columns: a register document, and attachments kept
// in the database, linked on disk and taken from the register; each file as long as the size
// column says.
#include <gtest/gtest.h>

#include <string>

#include "ai/data/AIDataCatalogue.h"
#include "ai/data/AIDataViewHelpers.h"
#include "ai/data/tools/AIDataTools.h"
#include "tests/ai/data/tools/DataToolsTestSupport.h"
#include "tests/support/Files.h"

namespace orvix::testing {
namespace {

class DataToolCatalogueFiles : public DataToolsSuite {
protected:
    void SetUp() override {
        DataToolsSuite::SetUp();
        catalogue.SetGlobalPrepareProc(AIDataPrepareNames);
        TAIDataCatalogueState state;
        EnsureViewsRegistered(catalogue, AIDataViewUnits(), state);
    }
    TAIDataViewRegistry catalogue;
};

TEST_F(DataToolCatalogueFiles, DocumentsAndEveryKindOfAttachment) {
    // A link under the mapped folder C:\Zal (the share).
    share.Write("cennik.txt", "cennik z dysku");
    Exec(
        "INSERT INTO ZALACZNIKI (ID, NAZWA, TYPZALACZNIKA, IDKONTRAHENTA, USUNIETY) VALUES "
        "(39208, 'C:\\Zal\\cennik.txt', 1, 1, 0)");
    TAIToolDataSaveColumn save(catalogue);
    ToolOutcome document = Run(save, kAdmin, R"({"view":"dokumenty","column":"PLIK","ids":[39101]})");
    ASSERT_FALSE(document.is_error) << document.text;
    EXPECT_EQ(R"([{"id":39101,"filename":"regulamin.txt","bytesWritten":11}])", document.Json("results"));
    EXPECT_EQ("regulamin 1", test::ReadFile(work_dir.path / "regulamin.txt"));

    // Type 0 from the database, type 2 the register document's file, type 1 copied from disk.
    ToolOutcome attachments = Run(save, kAdmin, R"({"view":"zalaczniki","column":"PLIK","ids":[39200,39205,39208]})");
    ASSERT_FALSE(attachments.is_error) << attachments.text;
    EXPECT_EQ(R"([{"id":39200,"filename":"oferta.txt","bytesWritten":15},)"
              R"({"id":39205,"filename":"regulamin (2).txt","bytesWritten":11},)"
              R"({"id":39208,"filename":"cennik.txt","bytesWritten":14}])",
              attachments.Json("results"));
    EXPECT_EQ("oferta dla ALFA", test::ReadFile(work_dir.path / "oferta.txt"));
    EXPECT_EQ("regulamin 1", test::ReadFile(work_dir.path / "regulamin (2).txt"));
    EXPECT_EQ("cennik z dysku", test::ReadFile(work_dir.path / "cennik.txt"));

    // The size columns give the same byte counts as were written.
    TAIToolDataQueryView query(catalogue);
    ToolOutcome sizes =
        Run(query, kAdmin,
            R"({"view":"zalaczniki","columns":["ID","ROZMIAR"],)"
            R"("filters":[{"column":"ID","op":"in","values":["39200","39205"]}],"sort":[{"column":"ID"}]})");
    ASSERT_FALSE(sizes.is_error) << sizes.text;
    EXPECT_NE(std::string::npos, sizes.text.find(R"("ID":39200,"ROZMIAR":15)")) << sizes.text;
    EXPECT_NE(std::string::npos, sizes.text.find(R"("ID":39205,"ROZMIAR":11)")) << sizes.text;
    ToolOutcome file_size = Run(query, kAdmin,
                                R"({"view":"dokumenty","columns":["ID","ROZMIARPLIKU"],)"
                                R"("filters":[{"column":"ID","op":"eq","values":["39101"]}]})");
    EXPECT_NE(std::string::npos, file_size.text.find(R"("ID":39101,"ROZMIARPLIKU":11)")) << file_size.text;

    // A private document is no row for whoever may not see it.
    ToolOutcome hidden = Run(save, kAdmin, R"({"view":"dokumenty","column":"PLIK","ids":[39100]})");
    ASSERT_FALSE(hidden.is_error) << hidden.text;
    EXPECT_EQ(R"([{"id":39100,"error":"Nie znaleziono wiersza o tym id (albo brak do niego dostępu)."}])",
              hidden.Json("results"));
}

}  // namespace
}  // namespace orvix::testing
