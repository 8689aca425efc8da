// The operator on whose behalf the AI client, its data tools, the data views and the dashboards
// act: session, permission group, rights, subordinates, user groups, AI risk limits and the
// 32 context parameters, read once from the calling thread's registered connection.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"

namespace orvix {

// One context parameter: parent = also the row "_" + name (the value for all operators);
// kind 0 integer, 1 text, 2 float, 3 Boolean, 4 long text.
struct TKontParamDef {
    std::string_view name;
    bool parent;
    uint8_t kind;
    std::string_view default_text;  // Windows-1250
};

inline constexpr int kKontekstParamCount = 32;

// The 32 context parameters in their fixed order.
std::span<const TKontParamDef> C_KONTEKST_PARAMETRY();
// A default text as the value of its kind.
Variant ConvertKontParamDefault(uint8_t kind, std::string_view text);

class IKontekstOperatora {
public:
    virtual ~IKontekstOperatora() = default;
    virtual int OperatorId() const = 0;
    virtual int SessionId() const = 0;
    virtual bool HasSession() const = 0;
    virtual int PermissionGroupId() const = 0;
    virtual int GroupId() const = 0;
    virtual const TStringList& Subordinates() const = 0;
    virtual const TStringList& UserGroups() const = 0;
    virtual const TStringList& Rights() const = 0;
    virtual int AIMaxRiskLevelAuto() const = 0;
    virtual int AIMaxRiskLevelConfirm() const = 0;
    // Raises for a name outside C_KONTEKST_PARAMETRY.
    virtual Variant GetParam(std::string_view name) const = 0;
    virtual bool HasAccess(std::string_view right_code) const = 0;
    // " (" + condition + ") " with the alias and the operator's ids put in, or empty.
    virtual AnsiString ParamSQL(std::string_view name, std::string_view table_alias) const = 0;
};

// Shared and immutable: the last holder frees it.
using IKontekstOperatoraPtr = std::shared_ptr<const IKontekstOperatora>;

class TKontekstOperatora final : public IKontekstOperatora {
public:
    // The empty context of an operator id of 0 or less: no ids, no rights, default parameters.
    explicit TKontekstOperatora(int operator_id);
    // Reads everything on one read-only transaction of the calling thread's registered
    // connection; errors pass on after a rollback.
    void Load(int operator_id);

    int OperatorId() const override { return operator_id_; }
    int SessionId() const override { return session_id_; }
    bool HasSession() const override { return session_id_ > 0; }
    int PermissionGroupId() const override { return permission_group_id_; }
    int GroupId() const override { return group_id_; }
    const TStringList& Subordinates() const override { return subordinates_; }
    const TStringList& UserGroups() const override { return user_groups_; }
    const TStringList& Rights() const override { return rights_; }
    int AIMaxRiskLevelAuto() const override { return ai_risk_auto_; }
    int AIMaxRiskLevelConfirm() const override { return ai_risk_confirm_; }
    Variant GetParam(std::string_view name) const override;
    bool HasAccess(std::string_view right_code) const override;
    AnsiString ParamSQL(std::string_view name, std::string_view table_alias) const override;

private:
    int operator_id_ = 0;
    int session_id_ = 0;
    int permission_group_id_ = 0;
    int group_id_ = 0;
    int ai_risk_auto_ = 0;
    int ai_risk_confirm_ = 0;
    AnsiString rights_text_;
    TStringList subordinates_;
    TStringList user_groups_;
    TStringList rights_;
    std::array<Variant, kKontekstParamCount> params_;
};

// For an id above 0 the context is loaded from the calling thread's registered connection
// (none registered: "IBGetTransaction: aDatabase = nil."); otherwise it is the empty context.
IKontekstOperatoraPtr UtworzKontekstOperatora(int operator_id);

}  // namespace orvix
