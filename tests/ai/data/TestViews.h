// What the data-view tests share: an operator context with chosen ids, rights and parameters, the
// test views (a contractor view, invoice items, an invoice header made of the contractor and stage
// blocks, e-invoices with a file column), and a copy of the seeded template database registered
// for the calling thread.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/data/AIDataView.h"
#include "platform/db/Database.h"
#include "service/config/KontekstOperatoraU.h"

namespace orvix::testing {

class TestContext final : public IKontekstOperatora {
public:
    explicit TestContext(int operator_id, std::vector<std::string> rights = {}, std::vector<std::string> subs = {},
                         std::vector<std::string> groups = {}, std::map<std::string, std::string> params = {});
    int OperatorId() const override { return id_; }
    int SessionId() const override { return 0; }
    bool HasSession() const override { return false; }
    int PermissionGroupId() const override { return 0; }
    int GroupId() const override { return 0; }
    const TStringList& Subordinates() const override { return subs_; }
    const TStringList& UserGroups() const override { return groups_; }
    const TStringList& Rights() const override { return rights_; }
    int AIMaxRiskLevelAuto() const override { return 0; }
    int AIMaxRiskLevelConfirm() const override { return 0; }
    Variant GetParam(std::string_view name) const override;
    bool HasAccess(std::string_view right_code) const override;
    AnsiString ParamSQL(std::string_view name, std::string_view table_alias) const override;

private:
    int id_;
    TStringList subs_, groups_, rights_;
    std::map<std::string, std::string> params_;
};

// Registers kontrahenci, fakdetail, fakhead and ksef.
void RegisterTestViews(TAIDataViewRegistry& registry);

// A copy of the seeded template, deleted at destruction.
class SeededDatabase {
public:
    SeededDatabase();
    ~SeededDatabase();
    std::unique_ptr<db::Database> Connect() const;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// One seeded database for a suite; each test's connection is registered for its thread.
class SeededSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The suite's copy of the template (for rows a suite adds before its tests).
    static const SeededDatabase& SuiteFile() { return *file_; }
    void SetUp() override;
    void TearDown() override;
    db::Database& DB() { return *database_; }
    // The operator's context loaded from the seed (101 A, 102 B, 103 C, 104 administrator).
    IKontekstOperatoraPtr Operator(int id);
    // The first column of every row of a query, as integers in row order.
    std::vector<int> Ids(const std::string& sql);

private:
    static SeededDatabase* file_;
    std::unique_ptr<db::Database> database_;
};

}  // namespace orvix::testing
