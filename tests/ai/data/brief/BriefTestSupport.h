// The harness of the brief tests: the seeded database of the suite, "now" pinned to 2026-08-20
// 10:00, the brief's parameters as a parameter set of the test's thread, and the tools run as the
// AI client runs them (arguments checked by their schema), answers read back as JSON.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ai/data/brief/AIToolsBrief.h"
#include "json/uLkJSON.h"
#include "service/config/ParametryUnit.h"
#include "tests/ai/data/TestViews.h"

namespace orvix::testing {

// The brief's five parameters (C_KNF_AI_BRIEF_* and the pro-forma switch) as texts registered for
// the calling thread while the object lives; those not given read their built-in defaults.
class BriefParams {
public:
    explicit BriefParams(std::initializer_list<std::pair<std::string, std::string>> values = {});
    BriefParams(const BriefParams&) = delete;
    BriefParams& operator=(const BriefParams&) = delete;
    ~BriefParams();

private:
    std::vector<std::string> texts_;
    std::unique_ptr<TParametry> set_;
};

// A JSON value as indented UTF-8 text, members in their order (for golden files and messages).
std::string BriefJsonText(const TlkJSONbase& value);

struct BriefAnswer {
    bool ok = false;
    std::string error;                      // UTF-8, when not ok
    std::unique_ptr<TlkJSONbase> document;  // {"result": ...} when ok
    const TlkJSONobject& Result() const;
    // The section of an area, or nullptr.
    const TlkJSONobject* Area(std::string_view code) const;
    // "code" or "code: reason" per unavailable entry, joined with "|".
    std::string Unavailable() const;
    // The codes of the collected areas joined with ",".
    std::string Areas() const;
    std::string Text() const { return document ? BriefJsonText(Result()) : "error: " + error; }
};

// A member of an object as UTF-8 text ("" when missing); numbers as integers.
std::string JsonField(const TlkJSONbase* object, std::string_view path);
// An object's member object or list by a "/"-separated path; nullptr when missing.
const TlkJSONbase* JsonAt(const TlkJSONbase* object, std::string_view path);

inline constexpr int kOmega = 40001;

// Adds the rows of brief_seed.sql (customer 40001 and the resources of 2026-10-21) to a copy of the
// seeded template.
void ApplyBriefSeed(db::Database& database);

class BriefSuite : public SeededSuite {
protected:
    static void SetUpTestSuite();
    static TDateTime Pinned();  // 2026-08-20 10:00
    // brief_get_data (or with the registry given, over those views) with UTF-8 arguments JSON.
    BriefAnswer Brief(const IKontekstOperatoraPtr& context, const std::string& args,
                      TAIDataViewRegistry* views = nullptr, TDateTime now = 0);
    BriefAnswer Resource(const IKontekstOperatoraPtr& context, const std::string& args);
    // One statement (UTF-8) on the suite's database, committed.
    void Exec(const std::string& sql);
};

// A context of the seeded operator's id with exactly these rights (no subordinates, no groups).
IKontekstOperatoraPtr WithRights(int operator_id, std::vector<std::string> rights);

}  // namespace orvix::testing
