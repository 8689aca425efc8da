// Calls a work-directory tool the way its tool class does: arguments as JSON text, the answer
// as the result object's compact JSON or the error text, both UTF-8 for comparing.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ai/workdir/WorkDir.h"
#include "json/uLkJSON.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace orvix::test {

using WorkTool = bool (*)(const AnsiString&, const TlkJSONobject&, TlkJSONobject&, AnsiString&);

struct ToolAnswer {
    bool ok = false;
    std::string text;  // the result JSON, or the error text
};

inline ToolAnswer RunTool(WorkTool tool, const std::string& work_dir, const std::string& args_json) {
    auto parsed = TlkJSON::ParseJsonUtf8(args_json);
    EXPECT_TRUE(parsed && parsed->SelfType() == jsObject) << args_json;
    if (!parsed || parsed->SelfType() != jsObject) return {};
    TlkJSONobject result;
    AnsiString error;
    bool ok = tool(work_dir, static_cast<const TlkJSONobject&>(*parsed), result, error);
    if (!ok) {
        EXPECT_EQ(0, result.Count()) << "a failed call leaves no result fields";
    }
    return {ok, ok ? TlkJSON::AsString(&result) : Win1250ToUtf8(error)};
}

// A JSON string literal of UTF-8 text, escaped as the tools' answers escape it.
inline std::string Js(const std::string& utf8) { return TlkJSON::AsString(NewString(Utf8ToWide(utf8)).get()); }

}  // namespace orvix::test
