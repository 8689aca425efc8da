// The data tools against what they wrap: data_export_view writing 50 000 rows of a scaled seed to
// CSV beside the same compiled SQL fetched through platform/db and written with the same quoting
// by a plain loop, and data_query_view answering 1 000 rows beside the same fetch alone. The goal:
// each tool costs at most 1.5 times its reference.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ai/data/AIDataExec.h"
#include "ai/data/AIDataQuery.h"
#include "ai/data/tools/AIDataTools.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "service/config/IBUtils.h"
#include "tests/ai/data/TestViews.h"

namespace {

using namespace orvix;

constexpr int kAdmin = 104;
constexpr const char* kColumns = R"(["ID","PELNANAZWA","SKROTNAZWY","NIP","MIASTO","DATAWPISU","IDMANAGERA"])";

// The seeded template with 50 000 more contractors, registered for the benchmark's thread.
struct Fixture {
    orvix::testing::SeededDatabase file;
    std::unique_ptr<db::Database> database = file.Connect();
    TAIDataViewRegistry registry;
    std::filesystem::path work_dir =
        std::filesystem::temp_directory_path() / ("orvix-bench-datatools-" + std::to_string(::getpid()));
    Fixture() {
        IBThreadDB_Register(database.get());
        orvix::testing::RegisterTestViews(registry);
        std::filesystem::create_directories(work_dir);
        db::Transaction transaction(*database);
        transaction.StartTransaction();
        db::Statement fill(*database, transaction,
                           "INSERT INTO KONTRAHENT (ID, PELNANAZWA, SKROTNAZWY, NIP, IDMANAGERA, IDMIASTO, DATAWPISU, "
                           "USUNIETY) VALUES (:ID, :NAZWA, :SKROT, :NIP, 104, :MIASTO, '2024-01-01', 0)");
        for (int id = 1000; id < 51000; ++id) {
            const std::string number = std::to_string(id);
            fill.ParamByName("ID").SetInteger(id);
            fill.ParamByName("NAZWA").SetString("Firma " + number + " \"Handel\"; sp. z o.o.");
            fill.ParamByName("SKROT").SetString("F" + number);
            fill.ParamByName("NIP").SetString("123-456-" + number);
            fill.ParamByName("MIASTO").SetInteger(510 + id % 2);
            fill.ExecQuery();
        }
        transaction.Commit();
    }
    ~Fixture() {
        IBThreadDB_Unregister();
        std::error_code ec;
        std::filesystem::remove_all(work_dir, ec);
    }
    // The SQL the tools compile for the query, with its parameters.
    std::unique_ptr<TAIDataCompiledQuery> Compile(int limit) {
        auto args = TlkJSON::ParseJsonUtf8(std::string(R"({"columns":)") + kColumns + "}");
        TStringList columns;
        const TlkJSONbase* list = static_cast<TlkJSONobject*>(args.get())->FieldByName(u"columns");
        for (int i = 0; i < list->Count(); ++i) columns.Add(VarToStr(list->Child(i)->Value()));
        AnsiString error;
        auto context = UtworzKontekstOperatora(kAdmin);
        return registry.FindView("kontrahenci")
            ->CompileQuery(columns, {}, {}, limit, 0, *context, error, "", {}, {}, "");
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// Runs the compiled SQL on the thread's connection and hands each record to the callback.
template <class Each>
void Fetch(const TAIDataCompiledQuery& query, Each each) {
    db::Database& database = *Shared().database;
    db::Transaction transaction(database, db::Transaction::ReadCommitted(true));
    transaction.StartTransaction();
    db::Statement statement(database, transaction, query.sql);
    for (const TAIDataParam& param : query.params) statement.ParamByName(param.name).SetString(param.value);
    for (statement.ExecQuery(); !statement.Eof(); statement.Next()) each(statement);
    statement.Close();
    transaction.Commit();
}

void RunTool(benchmark::State& state, TAITool& tool, const std::string& args, size_t& bytes) {
    tool.SetCallContext(kAdmin, -1, false, false, Shared().work_dir.string());
    AnsiString text, image;
    bool is_error = false;
    tool.RunTool(args, text, image, is_error);
    if (is_error) state.SkipWithError(text.c_str());
    bytes = text.size();
}

void BM_ExportTool(benchmark::State& state) {
    Fixture& fixture = Shared();
    TAIToolDataExportView tool(fixture.registry);
    const std::string args =
        std::string(R"({"view":"kontrahenci","limit":50000,"filename":"narzedzie","columns":)") + kColumns + "}";
    size_t bytes = 0;
    for (auto _ : state) RunTool(state, tool, args, bytes);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(fixture.work_dir / "narzedzie.csv"));
}
BENCHMARK(BM_ExportTool)->Unit(benchmark::kMillisecond);

void BM_ExportPlainLoop(benchmark::State& state) {
    Fixture& fixture = Shared();
    auto query = fixture.Compile(50000);
    auto quote = [](std::string& out, std::string_view value) {
        out += '"';
        for (char c : value) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    };
    for (auto _ : state) {
        std::string out;
        for (size_t i = 0; i < query->out_columns.size(); ++i) {
            if (i > 0) out += ';';
            quote(out, query->out_columns[i].name);
        }
        out += "\r\n";
        Fetch(*query, [&](const db::Statement& statement) {
            for (int i = 0; i < statement.FieldCount(); ++i) {
                if (i > 0) out += ';';
                quote(out, AIDataFieldText(statement.Fields(i)));
            }
            out += "\r\n";
        });
        std::ofstream(fixture.work_dir / "petla.csv", std::ios::binary | std::ios::trunc) << out;
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(fixture.work_dir / "petla.csv"));
}
BENCHMARK(BM_ExportPlainLoop)->Unit(benchmark::kMillisecond);

void BM_QueryTool(benchmark::State& state) {
    Fixture& fixture = Shared();
    TAIToolDataQueryView tool(fixture.registry);
    const std::string args = std::string(R"({"view":"kontrahenci","limit":1000,"columns":)") + kColumns + "}";
    size_t bytes = 0;
    for (auto _ : state) RunTool(state, tool, args, bytes);
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QueryTool)->Unit(benchmark::kMillisecond);

void BM_QueryFetch(benchmark::State& state) {
    auto query = Shared().Compile(1000);
    for (auto _ : state) {
        size_t rows = 0;
        Fetch(*query, [&](const db::Statement& statement) {
            for (int i = 0; i < statement.FieldCount(); ++i)
                benchmark::DoNotOptimize(AIDataFieldText(statement.Fields(i)));
            ++rows;
        });
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_QueryFetch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
