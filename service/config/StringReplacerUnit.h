// TStringReplacer: turns a template with tokens between dollar signs ("$DATA$", "$YYYY$",
// "$WLASC_NAZWA$", "$#KONTRAHENT$") into its final text. Values come from the clock, from the
// owner's data among the configuration parameters, from a dataset's fields or from a callback of
// the creator. Numbering masks, mail and printout templates and scripts use it.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IParametryU.h"

namespace orvix {

// One token of a token table: the token with its dollar signs and a description for people.
struct TSRInfo {
    std::string_view token;
    std::string_view description;
};

// What the replacer reads of a dataset; the printout engine adapts its datasets to it.
class TSRDataSet {
public:
    virtual ~TSRDataSet() = default;
    virtual bool IsEmpty() const = 0;
    virtual int FieldCount() const = 0;
    virtual AnsiString FieldName(int index) const = 0;
    // The field's own label; equal to the field name when it has none.
    virtual AnsiString DisplayLabel(int index) const = 0;
    virtual bool IsMemo(int index) const = 0;
    virtual AnsiString AsString(int index) const = 0;  // a memo's text
    virtual AnsiString DisplayText(int index) const = 0;
};

// The creator's answer for a token (number tokens such as "$ZNR$").
using TSRValueCallback = std::function<AnsiString(std::string_view token)>;

// The built-in token tables. The table of one empty entry is the empty set of tokens.
std::span<const TSRInfo> EmptyTokens();
std::span<const TSRInfo> DefaultTokens();               // 23
std::span<const TSRInfo> NumberingTokens();             // 7
std::span<const TSRInfo> TaskNumberTokens();            // $ZNR$
std::span<const TSRInfo> ProjectNumberTokens();         // $PRNR$
std::span<const TSRInfo> OrderNumberTokens();           // $ZKNR$, $ZKNR3$ .. $ZKNR6$
std::span<const TSRInfo> CorrespondenceNumberTokens();  // $NR$, $LP$
std::span<const TSRInfo> DocumentNumberTokens();        // $NR$
std::span<const TSRInfo> OrderTemplateTokens();         // 83
std::span<const TSRInfo> OrderItemTokens();             // 27
std::span<const TSRInfo> TaskTemplateTokens();          // 70

class TStringReplacer {
public:
    // Registers the plain tokens, then the callback tokens with the callback and the dataset, then
    // one "$#FIELD$" token for every dataset field that has a label of its own.
    TStringReplacer(std::span<const TSRInfo> callback_tokens, std::span<const TSRInfo> plain_tokens,
                    TSRValueCallback callback = {}, TSRDataSet* dataset = nullptr);
    virtual ~TStringReplacer();
    TStringReplacer(const TStringReplacer&) = delete;
    TStringReplacer& operator=(const TStringReplacer&) = delete;

    // Computes every value anew and replaces the tokens, ignoring case. Without a parameter set
    // the owner tokens read the calling thread's set, and stay empty when it has none.
    AnsiString Replace(std::string_view text, IParametry* parametry = nullptr);

    // Registered tokens in list order, as "token=description".
    int Count() const;
    AnsiString Item(int index) const;

    // The clock of the date and time tokens; tests replace it.
    void SetClock(std::function<TDateTime()> clock);

protected:
    // A descendant computes tokens of its own here; this system has none.
    virtual void CustomToken(std::string_view token, IParametry* parametry, AnsiString& value);

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::function<TDateTime()> clock_;

    void Register(std::string_view token, std::string_view description, const TSRValueCallback& callback,
                  TSRDataSet* dataset);
    void RegisterTable(std::span<const TSRInfo> table, const TSRValueCallback& callback, TSRDataSet* dataset);
    AnsiString BuiltInValue(std::string_view token, IParametry* parametry) const;
};

// One-shot form: a replacer for the tables, Replace without a parameter set.
AnsiString ReplaceTokens(std::string_view text, std::span<const TSRInfo> callback_tokens,
                         std::span<const TSRInfo> plain_tokens, TSRValueCallback callback = {},
                         TSRDataSet* dataset = nullptr);

}  // namespace orvix
