// The mailbox records: account lookup by address and the rows of a database job.
#include <gtest/gtest.h>

#include "ai/mailbox/AIMbxTypes.h"

namespace orvix {
namespace {

TEST(AIMbxTypes, AccountLookupIgnoresCaseAndBlanks) {
    TAIMbxAccountList list;
    TAIMbxAccount a;
    a.Id = 7;
    a.Email = "Biuro@Firma.pl";
    list.Add(a);
    a.Id = 8;
    a.Email = "sklep@firma.pl";
    list.Add(a);
    ASSERT_NE(list.Find("  BIURO@firma.PL "), nullptr);
    EXPECT_EQ(list.Find("  BIURO@firma.PL ")->Id, 7);
    EXPECT_EQ(list.Find("sklep@firma.pl")->Id, 8);
    EXPECT_EQ(list.Find("inna@firma.pl"), nullptr);
    EXPECT_EQ(list.Find(""), nullptr);
}

TAIMbxRows SampleRows() {
    TAIMbxRows rows;
    rows.Fields = {"UIDL", "STATUS", "IDKORESPONDENCJI"};
    rows.Rows.push_back({Variant("abc"), Variant(int32_t{1}), Variant::Null()});
    rows.Rows.push_back({Variant(""), Variant::Null(), Variant(int32_t{42})});
    return rows;
}

TEST(AIMbxTypes, RowsReadValuesWithDefaults) {
    const TAIMbxRows rows = SampleRows();
    EXPECT_EQ(rows.FieldIndex("status"), 1);
    EXPECT_EQ(rows.Str(0, "uidl", "x"), "abc");
    EXPECT_EQ(rows.Str(1, "UIDL", "x"), "x");            // empty text
    EXPECT_EQ(rows.Int(0, "IDKORESPONDENCJI", -1), -1);  // null
    EXPECT_EQ(rows.Int(1, "IDKORESPONDENCJI", -1), 42);
    EXPECT_EQ(rows.Int(1, "STATUS", 0), 0);
    EXPECT_EQ(rows.Str(0, "STATUS"), "1");
}

TEST(AIMbxTypes, RowsRefuseMissingFieldsAndRows) {
    const TAIMbxRows rows = SampleRows();
    try {
        rows.Value(0, "Email");
        FAIL() << "a field the query did not select was read";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "AIMbxDb: brak pola \"Email\" w wyniku zapytania.");
    }
    for (const int row : {-1, 2}) {
        try {
            rows.Value(row, "UIDL");
            FAIL() << "row " << row << " was read";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "AIMbxDb: wiersz " + std::to_string(row) + " poza wynikiem (2).");
        }
    }
}

TEST(AIMbxTypes, ClearedBodyHasItsInitialValues) {
    TAIMbxBody body;
    body.Text = "x";
    body.Truncated = true;
    body.SenderMatch = 2;
    body.AssignedId = 5;
    body.CustomerId = body.ContactId = body.AddressId = 3;
    body.MayAct = false;
    body.Date = 45000;
    body.Attachments.push_back({});
    body.Candidates.push_back({});
    body.Clear();
    EXPECT_TRUE(body.Text.empty());
    EXPECT_FALSE(body.Truncated);
    EXPECT_EQ(body.SenderMatch, 0);
    EXPECT_EQ(body.AssignedId, -1);
    EXPECT_EQ(body.CustomerId, -1);
    EXPECT_EQ(body.ContactId, -1);
    EXPECT_EQ(body.AddressId, -1);
    EXPECT_TRUE(body.MayAct);
    EXPECT_EQ(body.Date, 0);
    EXPECT_TRUE(body.Attachments.empty());
    EXPECT_TRUE(body.Candidates.empty());
}

TEST(AIMbxTypes, ExceptionCarriesCodeAndMessage) {
    try {
        throw EAIMailbox("aborted", "Operacja na poczcie została przerwana."_w);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.ClassName(), "EAIMailbox");
        EXPECT_EQ(dynamic_cast<const EAIMailbox&>(e).Code, "aborted");
        EXPECT_EQ(e.Message(), "Operacja na poczcie została przerwana."_w);
    }
}

}  // namespace
}  // namespace orvix
