// The dashboards' script binding: registration of the element classes, constants and globals,
// and one dispatch that serves every member by the most specific element class of the instance.
#include "dashboards/DashboardRTTI.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dashboards/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "scripting/Dispatch.h"

namespace orvix::dashboards {

using script::Call;
using script::Engine;
using scripting::BooleanArg;
using scripting::FloatArg;
using scripting::IntegerArg;
using scripting::LenientText;
using scripting::ObjectResult;

namespace {

// Generated from the declaration list; one row per registered member, in registration order.
const char* const kClassOrder[] = {
    "TDashboardAction", "TDashboardFilter", "TDashboardSource", "TDashboardKpi", "TDashboardChart", "TDashboardList", "TDashboardListField", "TDashboardColumn", "TDashboardTable", "TDashboardText", "TDashboardStacked", "TDashboardHeatmap", "TDashboardPivotValue", "TDashboardPivot", "TDashboardLinks", "TDashboardHtml", "TDashboardImage", "TDashboardFile", "TDashboardCalendar", "TDashboardTimeline", "TDashboardFormField", "TDashboardForm", "TDashboardGauge", "TDashboardMap", "TDashboardMapLayer", "TDashboardMapMarker", "TDashboardMapShape", "TDashboardGroup", "TDashboardSection", "TDashboardTab", "TDashboard", "TDashboardNotice"};
struct MemberList {
    const char* cls;
    std::vector<const char*> decls;
};
const MemberList kMembers[] = {
    {"TDashboardNotice", {
        "function SetTitle(const aTitle : String) : TDashboardNotice",
        "function SetIcon(const aIcon : String; aColor : Integer = 0) : TDashboardNotice",
        "function SetColor(aColor : Integer) : TDashboardNotice",
        "function SetClosable(aValue : Boolean = True) : TDashboardNotice",
        "function SetRemember(aMode : Integer) : TDashboardNotice",
        "function SetUntil(aValue : TDateTime) : TDashboardNotice",
    }},
    {"TDashboardAction", {
        "function SetTip(const aText : String) : TDashboardAction",
        "function SetColor(aColor : Integer) : TDashboardAction",
        "function SetOpen(const aLink : String; const aMobileLink : String = '') : TDashboardAction",
        "function SetOpenTool(aIdWydruku : Integer; aIdRekordu : String = ''; aIdAkcji : Integer = 0; aIdTabeliAkcji : Integer = 0; aIdRekorduAkcji : String = '') : TDashboardAction",
        "function SetFilterFrom(const aKey, aValueCol : String) : TDashboardAction",
        "function SetGoToTab(aIndex : Integer) : TDashboardAction",
        "function SetFilterValue(const aKey, aValue : String) : TDashboardAction",
        "function SetGoTo(const aTarget : String) : TDashboardAction",
        "function SetClose(aValue : Boolean = True) : TDashboardAction",
        "function SetNone : TDashboardAction",
        "function SetConfirm(const aTitle, aText : String; const aOkCaption : String = 'OK') : TDashboardAction",
        "function SetDesc(const aText : String) : TDashboardAction",
        "function SetRunScript(const aScript : String) : TDashboardAction",
    }},
    {"TDashboardFilter", {
        "function AddOption(const aCaption : String; aValue : Variant) : TDashboardFilter",
        "function AddOptionKeys(const aCaption : String; aValue : Variant; const aKeys : String) : TDashboardFilter",
        "function AddMonths(aCount : Integer; aDefault : Integer = 1) : TDashboardFilter",
        "function SetOptionsFrom(const aSource : String; const aValueCol : String = ''; const aCaptionCol : String = '') : TDashboardFilter",
        "function SetAllCaption(const aCaption : String) : TDashboardFilter",
        "function SetDefault(aValue : Variant) : TDashboardFilter",
        "function SetCompare(aKind : Integer) : TDashboardFilter",
        "function SetPlaceholder(const aText : String) : TDashboardFilter",
        "function SetTip(const aText : String) : TDashboardFilter",
        "function SetAllowGrayed(aValue : Boolean = True) : TDashboardFilter",
        "function SetIcon(const aName : String) : TDashboardFilter",
        "function AddOfflineValue(aValue : Variant) : TDashboardFilter",
        "function AddOfflineValues(const aValues : String) : TDashboardFilter",
    }},
    {"TDashboardSource", {
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardSource",
        "function AddRow(aId : Variant; const aName : String) : TDashboardSource",
    }},
    {"TDashboardKpi", {
        "function SetIcon(const aName : String) : TDashboardKpi",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardKpi",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardKpi",
        "function SetSubtitle(const aText : String) : TDashboardKpi",
        "function SetTip(const aText : String) : TDashboardKpi",
        "function SetBackground(aColor : Integer) : TDashboardKpi",
        "function SetFooter(const aTemplate : String) : TDashboardKpi",
        "function SetWidth(aValue : Integer) : TDashboardKpi",
        "function SetHeight(aPixels : Integer) : TDashboardKpi",
        "function SetMinWidth(aPixels : Integer) : TDashboardKpi",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardKpi",
        "function SetRight(const aCode : String) : TDashboardKpi",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardKpi",
        "function SetAnchor(const aName : String) : TDashboardKpi",
        "function SetMail(aVisible : Boolean = True) : TDashboardKpi",
        "function SetOffline(aVisible : Boolean = True) : TDashboardKpi",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardKpi",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardKpi",
        "function SetColorFrom(const aColumn : String; const aCaptionColumn : String = '') : TDashboardKpi",
        "function SetColorScale(aValue : Boolean = True) : TDashboardKpi",
        "function SetValue(const aColumn : String; const aPrevious : String = '') : TDashboardKpi",
        "function SetFixedValue(aValue : Variant) : TDashboardKpi",
        "function SetPrevious(const aColumn : String) : TDashboardKpi",
        "function SetCompareCaption(const aText : String) : TDashboardKpi",
        "function SetLowerIsBetter(aValue : Boolean = True) : TDashboardKpi",
        "function SetGoal(aColumnOrValue : Variant) : TDashboardKpi",
        "function SetSub(const aTemplate : String) : TDashboardKpi",
        "function SetBadge(const aColumn, aTemplate : String; aColor : Integer = 4) : TDashboardKpi",
        "function SetFormat(aFormat : Integer) : TDashboardKpi",
        "function SetDecimals(aCount : Integer; aMinCount : Integer = -1) : TDashboardKpi",
        "function SetUnit(const aText : String) : TDashboardKpi",
        "function SetSpark(const aSource, aColumn : String) : TDashboardKpi",
    }},
    {"TDashboardChart", {
        "function SetIcon(const aName : String) : TDashboardChart",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardChart",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardChart",
        "function SetSubtitle(const aText : String) : TDashboardChart",
        "function SetTip(const aText : String) : TDashboardChart",
        "function SetBackground(aColor : Integer) : TDashboardChart",
        "function SetFooter(const aTemplate : String) : TDashboardChart",
        "function SetWidth(aValue : Integer) : TDashboardChart",
        "function SetHeight(aPixels : Integer) : TDashboardChart",
        "function SetMinWidth(aPixels : Integer) : TDashboardChart",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardChart",
        "function SetRight(const aCode : String) : TDashboardChart",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardChart",
        "function SetAnchor(const aName : String) : TDashboardChart",
        "function SetMail(aVisible : Boolean = True) : TDashboardChart",
        "function SetOffline(aVisible : Boolean = True) : TDashboardChart",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardChart",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardChart",
        "function SetColorFrom(const aColumn : String; const aCaptionColumn : String = '') : TDashboardChart",
        "function SetColorScale(aValue : Boolean = True) : TDashboardChart",
        "function SetKind(aKind : Integer) : TDashboardChart",
        "function SetCategory(const aColumn : String) : TDashboardChart",
        "function AddSeries(const aColumn : String; const aCaption : String = '') : TDashboardChart",
        "function SetSeriesFrom(const aColumn, aValueColumn : String) : TDashboardChart",
        "function SetCompare(aValue : Boolean = True) : TDashboardChart",
        "function SetLabelChars(aCount : Integer) : TDashboardChart",
        "function SetFormat(aFormat : Integer) : TDashboardChart",
        "function SetCategoryFormat(aFormat : Integer) : TDashboardChart",
        "function SetCompareCaption(const aText : String) : TDashboardChart",
        "function SetCenterText(const aTemplate : String) : TDashboardChart",
        "function SetGoal(const aColumnOrValue : Variant; const aCaption : String = '') : TDashboardChart",
        "function SetForecast(const aColumn : String; const aCaption : String = '') : TDashboardChart",
        "function SetTrend(aValue : Boolean = True) : TDashboardChart",
        "function SetSeriesColor(const aSeries : String; aColor : Integer) : TDashboardChart",
        "function SetSeriesKind(const aSeries : String; aKind : Integer) : TDashboardChart",
        "function SetSeriesAxis(const aSeries : String; aAxis : Integer) : TDashboardChart",
        "function SetSeriesLine(const aSeries : String; aStyle : Integer) : TDashboardChart",
        "function SetSeriesFormat(const aSeries : String; aFormat : Integer) : TDashboardChart",
        "function SetValueLabels(aFormat : Integer = -1) : TDashboardChart",
        "function SetChangeLabels(aStyle : Integer = 1) : TDashboardChart",
        "function SetDecimals(aCount : Integer; aMinCount : Integer = -1) : TDashboardChart",
    }},
    {"TDashboardGauge", {
        "function SetIcon(const aName : String) : TDashboardGauge",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardGauge",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardGauge",
        "function SetSubtitle(const aText : String) : TDashboardGauge",
        "function SetTip(const aText : String) : TDashboardGauge",
        "function SetBackground(aColor : Integer) : TDashboardGauge",
        "function SetFooter(const aTemplate : String) : TDashboardGauge",
        "function SetWidth(aValue : Integer) : TDashboardGauge",
        "function SetHeight(aPixels : Integer) : TDashboardGauge",
        "function SetMinWidth(aPixels : Integer) : TDashboardGauge",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardGauge",
        "function SetRight(const aCode : String) : TDashboardGauge",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardGauge",
        "function SetAnchor(const aName : String) : TDashboardGauge",
        "function SetMail(aVisible : Boolean = True) : TDashboardGauge",
        "function SetOffline(aVisible : Boolean = True) : TDashboardGauge",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardGauge",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardGauge",
        "function SetColorFrom(const aColumn : String; const aCaptionColumn : String = '') : TDashboardGauge",
        "function SetColorScale(aValue : Boolean = True) : TDashboardGauge",
        "function SetValue(const aColumn : String) : TDashboardGauge",
        "function SetMax(aColumnOrValue : Variant) : TDashboardGauge",
        "function SetGoal(aColumnOrValue : Variant) : TDashboardGauge",
        "function SetFormat(aFormat : Integer) : TDashboardGauge",
        "function SetSub(const aTemplate : String) : TDashboardGauge",
        "function SetShape(aShape : Integer) : TDashboardGauge",
        "function SetDecimals(aCount : Integer; aMinCount : Integer = -1) : TDashboardGauge",
    }},
    {"TDashboardMap", {
        "function SetIcon(const aName : String) : TDashboardMap",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardMap",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardMap",
        "function SetSubtitle(const aText : String) : TDashboardMap",
        "function SetTip(const aText : String) : TDashboardMap",
        "function SetBackground(aColor : Integer) : TDashboardMap",
        "function SetFooter(const aTemplate : String) : TDashboardMap",
        "function SetWidth(aValue : Integer) : TDashboardMap",
        "function SetHeight(aPixels : Integer) : TDashboardMap",
        "function SetMinWidth(aPixels : Integer) : TDashboardMap",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardMap",
        "function SetRight(const aCode : String) : TDashboardMap",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardMap",
        "function SetAnchor(const aName : String) : TDashboardMap",
        "function SetMail(aVisible : Boolean = True) : TDashboardMap",
        "function SetOffline(aVisible : Boolean = True) : TDashboardMap",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddLayer(const aTitle : String; const aSource : String = '') : TDashboardMapLayer",
        "function SetMarker(aKind : Integer; aSize : Double = 1) : TDashboardMap",
        "function SetColor(aColor : Integer) : TDashboardMap",
        "function SetColorFrom(const aColumn : String) : TDashboardMap",
        "function SetSymbol(const aTemplate : String) : TDashboardMap",
        "function SetTooltip(const aTemplate : String; aPermanent : Boolean = False) : TDashboardMap",
        "function SetPopup(const aTemplate : String) : TDashboardMap",
        "function SetPopupHtml(const aTemplate : String) : TDashboardMap",
        "function AddMarker(aLat : Double; aLng : Double; const aName : String = '') : TDashboardMapMarker",
        "function AddCircle(aLat : Double; aLng : Double; aRadius : Double; const aName : String = '') : TDashboardMapShape",
        "function AddLine(const aName : String = '') : TDashboardMapShape",
        "function AddPolygon(const aName : String = '') : TDashboardMapShape",
        "function SetWeight(aPixels : Integer) : TDashboardMap",
        "function SetDash(aValue : Boolean = True) : TDashboardMap",
        "function SetFill(aOpacity : Double) : TDashboardMap",
        "function SetCenter(aLat : Double; aLng : Double; aZoom : Integer = 12) : TDashboardMap",
        "function SetTiles(const aUrl : String; const aAttribution : String = '') : TDashboardMap",
        "function SetLocate(aValue : Boolean = True) : TDashboardMap",
        "function SetFollowSelection(aValue : Boolean = True) : TDashboardMap",
        "function SetSplitLayers(const aColumn : String) : TDashboardMap",
        "function SetMissingNote(const aTemplate : String) : TDashboardMap",
    }},
    {"TDashboardMapLayer", {
        "function SetMarker(aKind : Integer; aSize : Double = 1) : TDashboardMapLayer",
        "function SetColor(aColor : Integer) : TDashboardMapLayer",
        "function SetColorFrom(const aColumn : String) : TDashboardMapLayer",
        "function SetSymbol(const aTemplate : String) : TDashboardMapLayer",
        "function SetTooltip(const aTemplate : String; aPermanent : Boolean = False) : TDashboardMapLayer",
        "function SetPopup(const aTemplate : String) : TDashboardMapLayer",
        "function SetPopupHtml(const aTemplate : String) : TDashboardMapLayer",
        "function AddMarker(aLat : Double; aLng : Double; const aName : String = '') : TDashboardMapMarker",
        "function AddCircle(aLat : Double; aLng : Double; aRadius : Double; const aName : String = '') : TDashboardMapShape",
        "function AddLine(const aName : String = '') : TDashboardMapShape",
        "function AddPolygon(const aName : String = '') : TDashboardMapShape",
        "function SetWeight(aPixels : Integer) : TDashboardMapLayer",
        "function SetDash(aValue : Boolean = True) : TDashboardMapLayer",
        "function SetFill(aOpacity : Double) : TDashboardMapLayer",
        "function SetLines(const aColumn : String = 'TRASA') : TDashboardMapLayer",
        "function SetVisible(aValue : Boolean) : TDashboardMapLayer",
        "function SetIcon(const aName : String) : TDashboardMapLayer",
        "function SetLatLng(const aLatColumn : String; const aLngColumn : String) : TDashboardMapLayer",
        "function SetId(const aColumn : String) : TDashboardMapLayer",
        "function SetOnClick : TDashboardAction",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardMapLayer",
        "function SetLiveUrl(const aUrl : String; aSeconds : Integer = 30) : TDashboardMapLayer",
    }},
    {"TDashboardMapMarker", {
        "function SetMarker(aKind : Integer; aSize : Double = 1) : TDashboardMapMarker",
        "function SetColor(aColor : Integer) : TDashboardMapMarker",
        "function SetSymbol(const aText : String) : TDashboardMapMarker",
        "function SetTooltip(const aText : String; aPermanent : Boolean = False) : TDashboardMapMarker",
        "function SetPopup(const aText : String) : TDashboardMapMarker",
        "function SetPopupHtml(const aHtml : String) : TDashboardMapMarker",
        "function SetDesc(const aText : String) : TDashboardMapMarker",
        "function SetId(const aId : String) : TDashboardMapMarker",
        "function SetHeading(aDegrees : Double) : TDashboardMapMarker",
        "function SetSpeed(aKmh : Double) : TDashboardMapMarker",
        "function SetValue(const aColumn : String; aValue : Variant) : TDashboardMapMarker",
        "function SetOnClick : TDashboardAction",
    }},
    {"TDashboardMapShape", {
        "function SetColor(aColor : Integer) : TDashboardMapShape",
        "function SetTooltip(const aText : String; aPermanent : Boolean = False) : TDashboardMapShape",
        "function SetPopup(const aText : String) : TDashboardMapShape",
        "function SetPopupHtml(const aHtml : String) : TDashboardMapShape",
        "function SetDesc(const aText : String) : TDashboardMapShape",
        "function SetId(const aId : String) : TDashboardMapShape",
        "function SetValue(const aColumn : String; aValue : Variant) : TDashboardMapShape",
        "function SetOnClick : TDashboardAction",
        "function SetWeight(aPixels : Integer) : TDashboardMapShape",
        "function SetDash(aValue : Boolean = True) : TDashboardMapShape",
        "function SetFill(aOpacity : Double) : TDashboardMapShape",
        "function AddPoint(aLat : Double; aLng : Double) : TDashboardMapShape",
    }},
    {"TDashboardList", {
        "function SetIcon(const aName : String) : TDashboardList",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardList",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardList",
        "function SetSubtitle(const aText : String) : TDashboardList",
        "function SetTip(const aText : String) : TDashboardList",
        "function SetBackground(aColor : Integer) : TDashboardList",
        "function SetFooter(const aTemplate : String) : TDashboardList",
        "function SetWidth(aValue : Integer) : TDashboardList",
        "function SetHeight(aPixels : Integer) : TDashboardList",
        "function SetMinWidth(aPixels : Integer) : TDashboardList",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardList",
        "function SetRight(const aCode : String) : TDashboardList",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardList",
        "function SetAnchor(const aName : String) : TDashboardList",
        "function SetMail(aVisible : Boolean = True) : TDashboardList",
        "function SetOffline(aVisible : Boolean = True) : TDashboardList",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function SetLabel(const aColumn : String) : TDashboardList",
        "function SetSub(const aColumn : String) : TDashboardList",
        "function AddField(const aColumn : String; aKind : Integer = 1) : TDashboardListField",
        "function SetNumbered(aValue : Boolean = True) : TDashboardList",
    }},
    {"TDashboardListField", {
        "function SetFormat(aFormat : Integer) : TDashboardListField",
        "function SetLink(const aTemplate : String; const aTip : String = '') : TDashboardListField",
        "function SetDone(const aColumn : String) : TDashboardListField",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardListField",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardListField",
        "function SetColorFrom(const aColumn : String) : TDashboardListField",
        "function SetColorScale(aValue : Boolean = True) : TDashboardListField",
        "function SetStack(const aColumns : String) : TDashboardListField",
        "function SetShowValue(aValue : Boolean = True) : TDashboardListField",
        "function SetDecimals(aCount : Integer; aMinCount : Integer = -1) : TDashboardListField",
        "function SetPrevious(const aColumn : String) : TDashboardListField",
        "function SetLowerIsBetter(aValue : Boolean = True) : TDashboardListField",
    }},
    {"TDashboardColumn", {
        "function SetFormat(aFormat : Integer) : TDashboardColumn",
        "function SetSum(aValue : Boolean = True) : TDashboardColumn",
        "function SetWidth(aPixels : Integer) : TDashboardColumn",
        "function SetLink(const aTemplate : String; const aTip : String = '') : TDashboardColumn",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardColumn",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardColumn",
        "function SetKind(aKind : Integer) : TDashboardColumn",
        "function SetColorFrom(const aColumn : String) : TDashboardColumn",
        "function SetColorScale(aValue : Boolean = True) : TDashboardColumn",
        "function SetDone(const aColumn : String) : TDashboardColumn",
        "function SetStack(const aColumns : String) : TDashboardColumn",
        "function SetShowValue(aValue : Boolean = True) : TDashboardColumn",
        "function SetDecimals(aCount : Integer; aMinCount : Integer = -1) : TDashboardColumn",
        "function SetPrevious(const aColumn : String) : TDashboardColumn",
        "function SetLowerIsBetter(aValue : Boolean = True) : TDashboardColumn",
    }},
    {"TDashboardTable", {
        "function SetIcon(const aName : String) : TDashboardTable",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardTable",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardTable",
        "function SetSubtitle(const aText : String) : TDashboardTable",
        "function SetTip(const aText : String) : TDashboardTable",
        "function SetBackground(aColor : Integer) : TDashboardTable",
        "function SetFooter(const aTemplate : String) : TDashboardTable",
        "function SetWidth(aValue : Integer) : TDashboardTable",
        "function SetHeight(aPixels : Integer) : TDashboardTable",
        "function SetMinWidth(aPixels : Integer) : TDashboardTable",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardTable",
        "function SetRight(const aCode : String) : TDashboardTable",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardTable",
        "function SetAnchor(const aName : String) : TDashboardTable",
        "function SetMail(aVisible : Boolean = True) : TDashboardTable",
        "function SetOffline(aVisible : Boolean = True) : TDashboardTable",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddColumn(const aName : String; const aCaption : String = '') : TDashboardColumn",
        "function SetFilterRow(aValue : Boolean = True) : TDashboardTable",
        "function SetFreeze(aCount : Integer) : TDashboardTable",
        "function AddRowRule(const aColumn, aOp : String; aValue : Variant; aColor : Integer; const aCaption : String = '') : TDashboardTable",
        "function SetRowDetail(const aTemplate : String) : TDashboardTable",
    }},
    {"TDashboardText", {
        "function SetIcon(const aName : String) : TDashboardText",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardText",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardText",
        "function SetSubtitle(const aText : String) : TDashboardText",
        "function SetTip(const aText : String) : TDashboardText",
        "function SetBackground(aColor : Integer) : TDashboardText",
        "function SetFooter(const aTemplate : String) : TDashboardText",
        "function SetWidth(aValue : Integer) : TDashboardText",
        "function SetHeight(aPixels : Integer) : TDashboardText",
        "function SetMinWidth(aPixels : Integer) : TDashboardText",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardText",
        "function SetRight(const aCode : String) : TDashboardText",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardText",
        "function SetAnchor(const aName : String) : TDashboardText",
        "function SetMail(aVisible : Boolean = True) : TDashboardText",
        "function SetOffline(aVisible : Boolean = True) : TDashboardText",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function SetAlign(aAlign : Integer) : TDashboardText",
    }},
    {"TDashboardHtml", {
        "function SetIcon(const aName : String) : TDashboardHtml",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardHtml",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardHtml",
        "function SetSubtitle(const aText : String) : TDashboardHtml",
        "function SetTip(const aText : String) : TDashboardHtml",
        "function SetBackground(aColor : Integer) : TDashboardHtml",
        "function SetFooter(const aTemplate : String) : TDashboardHtml",
        "function SetWidth(aValue : Integer) : TDashboardHtml",
        "function SetHeight(aPixels : Integer) : TDashboardHtml",
        "function SetMinWidth(aPixels : Integer) : TDashboardHtml",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardHtml",
        "function SetRight(const aCode : String) : TDashboardHtml",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardHtml",
        "function SetAnchor(const aName : String) : TDashboardHtml",
        "function SetMail(aVisible : Boolean = True) : TDashboardHtml",
        "function SetOffline(aVisible : Boolean = True) : TDashboardHtml",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function SetAlign(aAlign : Integer) : TDashboardHtml",
    }},
    {"TDashboardImage", {
        "function SetIcon(const aName : String) : TDashboardImage",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardImage",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardImage",
        "function SetSubtitle(const aText : String) : TDashboardImage",
        "function SetTip(const aText : String) : TDashboardImage",
        "function SetBackground(aColor : Integer) : TDashboardImage",
        "function SetFooter(const aTemplate : String) : TDashboardImage",
        "function SetWidth(aValue : Integer) : TDashboardImage",
        "function SetHeight(aPixels : Integer) : TDashboardImage",
        "function SetMinWidth(aPixels : Integer) : TDashboardImage",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardImage",
        "function SetRight(const aCode : String) : TDashboardImage",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardImage",
        "function SetAnchor(const aName : String) : TDashboardImage",
        "function SetMail(aVisible : Boolean = True) : TDashboardImage",
        "function SetOffline(aVisible : Boolean = True) : TDashboardImage",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function SetAlign(aAlign : Integer) : TDashboardImage",
        "function SetCaption(const aText : String) : TDashboardImage",
    }},
    {"TDashboardStacked", {
        "function SetIcon(const aName : String) : TDashboardStacked",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardStacked",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardStacked",
        "function SetSubtitle(const aText : String) : TDashboardStacked",
        "function SetTip(const aText : String) : TDashboardStacked",
        "function SetBackground(aColor : Integer) : TDashboardStacked",
        "function SetFooter(const aTemplate : String) : TDashboardStacked",
        "function SetWidth(aValue : Integer) : TDashboardStacked",
        "function SetHeight(aPixels : Integer) : TDashboardStacked",
        "function SetMinWidth(aPixels : Integer) : TDashboardStacked",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardStacked",
        "function SetRight(const aCode : String) : TDashboardStacked",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardStacked",
        "function SetAnchor(const aName : String) : TDashboardStacked",
        "function SetMail(aVisible : Boolean = True) : TDashboardStacked",
        "function SetOffline(aVisible : Boolean = True) : TDashboardStacked",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function SetLabel(const aColumn : String) : TDashboardStacked",
        "function SetValue(const aColumn : String) : TDashboardStacked",
        "function SetSub(const aColumn : String) : TDashboardStacked",
        "function SetNote(const aText : String) : TDashboardStacked",
        "function SetFormat(aFormat : Integer) : TDashboardStacked",
        "function SetColorRange(aFirst, aLast : Variant) : TDashboardStacked",
        "function SetDecimals(aCount : Integer; aMinCount : Integer = -1) : TDashboardStacked",
    }},
    {"TDashboardCalendar", {
        "function SetIcon(const aName : String) : TDashboardCalendar",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardCalendar",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardCalendar",
        "function SetSubtitle(const aText : String) : TDashboardCalendar",
        "function SetTip(const aText : String) : TDashboardCalendar",
        "function SetBackground(aColor : Integer) : TDashboardCalendar",
        "function SetFooter(const aTemplate : String) : TDashboardCalendar",
        "function SetWidth(aValue : Integer) : TDashboardCalendar",
        "function SetHeight(aPixels : Integer) : TDashboardCalendar",
        "function SetMinWidth(aPixels : Integer) : TDashboardCalendar",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardCalendar",
        "function SetRight(const aCode : String) : TDashboardCalendar",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardCalendar",
        "function SetAnchor(const aName : String) : TDashboardCalendar",
        "function SetMail(aVisible : Boolean = True) : TDashboardCalendar",
        "function SetOffline(aVisible : Boolean = True) : TDashboardCalendar",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardCalendar",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardCalendar",
        "function SetColorFrom(const aColumn : String; const aCaptionColumn : String = '') : TDashboardCalendar",
        "function SetColorScale(aValue : Boolean = True) : TDashboardCalendar",
        "function SetStart(const aColumn : String) : TDashboardCalendar",
        "function SetEnd(const aColumn : String) : TDashboardCalendar",
        "function SetText(const aColumn : String) : TDashboardCalendar",
        "function SetSub(const aColumn : String) : TDashboardCalendar",
        "function SetGroup(const aColumn : String) : TDashboardCalendar",
        "function SetAllDay(const aColumn : String) : TDashboardCalendar",
        "function SetDone(const aColumn : String) : TDashboardCalendar",
        "function SetView(aView : Integer) : TDashboardCalendar",
        "function SetViews(aViews : Integer) : TDashboardCalendar",
        "function AddView(aView : Integer; const aCaption : String = '') : TDashboardCalendar",
        "function SetSearch(aOn : Boolean = True) : TDashboardCalendar",
        "function SetGroupFilter(aOn : Boolean = True) : TDashboardCalendar",
        "function SetDayStack(aOn : Boolean = True) : TDashboardCalendar",
        "function SetHours(aFrom, aTo : Integer) : TDashboardCalendar",
        "function SetRangeKey(const aKey : String) : TDashboardCalendar",
        "function SetProgress(const aColumn : String) : TDashboardCalendar",
        "function AddIcon(const aColumn, aIcon : String; aValue : Variant; const aTip : String = ''; aColor : Integer = 0) : TDashboardCalendar",
        "function SetColorColumn(const aColumn : String) : TDashboardCalendar",
        "function SetFollow(const aKey : String) : TDashboardCalendar",
        "function SetGroupLabel(const aText : String) : TDashboardCalendar",
        "function SetGroupId(const aColumn : String) : TDashboardCalendar",
        "function SetOnSlotClick : TDashboardAction",
        "function SetOnLongClick : TDashboardAction",
        "function SetNote(const aColumn : String) : TDashboardCalendar",
        "function SetDayWidth(aPixels : Integer) : TDashboardCalendar",
    }},
    {"TDashboardTimeline", {
        "function SetIcon(const aName : String) : TDashboardTimeline",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardTimeline",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardTimeline",
        "function SetSubtitle(const aText : String) : TDashboardTimeline",
        "function SetTip(const aText : String) : TDashboardTimeline",
        "function SetBackground(aColor : Integer) : TDashboardTimeline",
        "function SetFooter(const aTemplate : String) : TDashboardTimeline",
        "function SetWidth(aValue : Integer) : TDashboardTimeline",
        "function SetHeight(aPixels : Integer) : TDashboardTimeline",
        "function SetMinWidth(aPixels : Integer) : TDashboardTimeline",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardTimeline",
        "function SetRight(const aCode : String) : TDashboardTimeline",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardTimeline",
        "function SetAnchor(const aName : String) : TDashboardTimeline",
        "function SetMail(aVisible : Boolean = True) : TDashboardTimeline",
        "function SetOffline(aVisible : Boolean = True) : TDashboardTimeline",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardTimeline",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardTimeline",
        "function SetColorFrom(const aColumn : String; const aCaptionColumn : String = '') : TDashboardTimeline",
        "function SetColorScale(aValue : Boolean = True) : TDashboardTimeline",
        "function SetStart(const aColumn : String) : TDashboardTimeline",
        "function SetEnd(const aColumn : String) : TDashboardTimeline",
        "function SetText(const aColumn : String) : TDashboardTimeline",
        "function SetSub(const aColumn : String) : TDashboardTimeline",
        "function SetGroup(const aColumn : String) : TDashboardTimeline",
        "function SetProgress(const aColumn : String) : TDashboardTimeline",
        "function SetMilestone(const aColumn : String) : TDashboardTimeline",
        "function SetScale(aScale : Integer) : TDashboardTimeline",
        "function SetRangeKey(const aKey : String) : TDashboardTimeline",
        "function SetRow(const aColumn : String) : TDashboardTimeline",
        "function AddIcon(const aColumn, aIcon : String; aValue : Variant; const aTip : String = ''; aColor : Integer = 0) : TDashboardTimeline",
        "function SetColorColumn(const aColumn : String) : TDashboardTimeline",
        "function SetFollow(const aKey : String) : TDashboardTimeline",
    }},
    {"TDashboardFormField", {
        "function SetRequired(aValue : Boolean = True) : TDashboardFormField",
        "function SetTextLength(aMin, aMax : Integer) : TDashboardFormField",
        "function SetMin(aValue : Double) : TDashboardFormField",
        "function SetMax(aValue : Double) : TDashboardFormField",
        "function SetNotPast(aValue : Boolean = True) : TDashboardFormField",
        "function SetPlaceholder(const aText : String) : TDashboardFormField",
        "function SetDefault(aValue : Variant) : TDashboardFormField",
        "function SetHalfWidth(aValue : Boolean = True) : TDashboardFormField",
        "function SetFromFilter(const aKey : String) : TDashboardFormField",
        "function AddOption(const aCaption : String; aValue : Variant) : TDashboardFormField",
        "function SetOptionsFrom(const aSource : String; const aValueCol : String = ''; const aCaptionCol : String = '') : TDashboardFormField",
    }},
    {"TDashboardForm", {
        "function SetIcon(const aName : String) : TDashboardForm",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardForm",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardForm",
        "function SetSubtitle(const aText : String) : TDashboardForm",
        "function SetTip(const aText : String) : TDashboardForm",
        "function SetBackground(aColor : Integer) : TDashboardForm",
        "function SetFooter(const aTemplate : String) : TDashboardForm",
        "function SetWidth(aValue : Integer) : TDashboardForm",
        "function SetHeight(aPixels : Integer) : TDashboardForm",
        "function SetMinWidth(aPixels : Integer) : TDashboardForm",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardForm",
        "function SetRight(const aCode : String) : TDashboardForm",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardForm",
        "function SetAnchor(const aName : String) : TDashboardForm",
        "function SetMail(aVisible : Boolean = True) : TDashboardForm",
        "function SetOffline(aVisible : Boolean = True) : TDashboardForm",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddField(const aName, aCaption : String; aKind : Integer = 0) : TDashboardFormField",
        "function SetSaveScript(const aCode : String) : TDashboardForm",
        "function SetSubmit(const aCaption : String; const aIcon : String = '') : TDashboardForm",
        "function SetConfirm(const aTitle, aText : String) : TDashboardForm",
        "function SetResetAfterSave(aValue : Boolean = True) : TDashboardForm",
        "function SetRefreshOnSave(const aEvents : String) : TDashboardForm",
        "function SetCloseAfterSave(aValue : Boolean = True) : TDashboardForm",
    }},
    {"TDashboardHeatmap", {
        "function SetIcon(const aName : String) : TDashboardHeatmap",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardHeatmap",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardHeatmap",
        "function SetSubtitle(const aText : String) : TDashboardHeatmap",
        "function SetTip(const aText : String) : TDashboardHeatmap",
        "function SetBackground(aColor : Integer) : TDashboardHeatmap",
        "function SetFooter(const aTemplate : String) : TDashboardHeatmap",
        "function SetWidth(aValue : Integer) : TDashboardHeatmap",
        "function SetHeight(aPixels : Integer) : TDashboardHeatmap",
        "function SetMinWidth(aPixels : Integer) : TDashboardHeatmap",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardHeatmap",
        "function SetRight(const aCode : String) : TDashboardHeatmap",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardHeatmap",
        "function SetAnchor(const aName : String) : TDashboardHeatmap",
        "function SetMail(aVisible : Boolean = True) : TDashboardHeatmap",
        "function SetOffline(aVisible : Boolean = True) : TDashboardHeatmap",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardHeatmap",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardHeatmap",
        "function SetColorFrom(const aColumn : String; const aCaptionColumn : String = '') : TDashboardHeatmap",
        "function SetColorScale(aValue : Boolean = True) : TDashboardHeatmap",
        "function SetRow(const aColumn : String) : TDashboardHeatmap",
        "function SetColumn(const aColumn : String) : TDashboardHeatmap",
        "function SetRowFormat(aFormat : Integer) : TDashboardHeatmap",
        "function SetColumnFormat(aFormat : Integer) : TDashboardHeatmap",
        "function SetRowOrder(const aList : String) : TDashboardHeatmap",
        "function SetColumnOrder(const aList : String) : TDashboardHeatmap",
        "function SetValue(const aColumn : String; aAggregate : Integer = 0) : TDashboardHeatmap",
        "function SetFormat(aFormat : Integer) : TDashboardHeatmap",
        "function SetUnit(const aText : String) : TDashboardHeatmap",
        "function SetCellCaption(const aTemplate : String) : TDashboardHeatmap",
        "function SetCellTip(const aTemplate : String) : TDashboardHeatmap",
        "function SetColorRange(aMin, aMax : Variant) : TDashboardHeatmap",
        "function SetCellFontSize(aPx : Integer) : TDashboardHeatmap",
        "function SetColorColumn(const aColumn : String) : TDashboardHeatmap",
        "function SetTotals(aTotals : Integer) : TDashboardHeatmap",
        "function SetTotalValue(const aColumn : String; aAggregate : Integer = 0; const aCaption : String = '') : TDashboardHeatmap",
        "function SetNorm(const aColumn : String; const aCaption : String = '') : TDashboardHeatmap",
        "function AddTotalColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardHeatmap",
        "function SetTotalColorElse(aColor : Integer; const aCaption : String = '') : TDashboardHeatmap",
        "function AddNormColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardHeatmap",
        "function SetNormColorElse(aColor : Integer; const aCaption : String = '') : TDashboardHeatmap",
        "function SetDecimals(aCount : Integer; aMinCount : Integer = -1) : TDashboardHeatmap",
    }},
    {"TDashboardPivotValue", {
        "function SetFormat(aFormat : Integer) : TDashboardPivotValue",
        "function SetUnit(const aText : String) : TDashboardPivotValue",
        "function SetShare(aShare : Integer) : TDashboardPivotValue",
        "function SetColorRange(aMin, aMax : Variant) : TDashboardPivotValue",
        "function AddColorRule(const aOp : String; aValue : Double; aColor : Integer; const aCaption : String = '') : TDashboardPivotValue",
        "function SetColorElse(aColor : Integer; const aCaption : String = '') : TDashboardPivotValue",
        "function SetEmpty(const aText : String) : TDashboardPivotValue",
        "function SetColorColumn(const aColumn : String) : TDashboardPivotValue",
        "function SetColorBackground(aValue : Boolean = True) : TDashboardPivotValue",
        "function SetDecimals(aCount : Integer; aMinCount : Integer = -1) : TDashboardPivotValue",
    }},
    {"TDashboardPivot", {
        "function SetIcon(const aName : String) : TDashboardPivot",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardPivot",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardPivot",
        "function SetSubtitle(const aText : String) : TDashboardPivot",
        "function SetTip(const aText : String) : TDashboardPivot",
        "function SetBackground(aColor : Integer) : TDashboardPivot",
        "function SetFooter(const aTemplate : String) : TDashboardPivot",
        "function SetWidth(aValue : Integer) : TDashboardPivot",
        "function SetHeight(aPixels : Integer) : TDashboardPivot",
        "function SetMinWidth(aPixels : Integer) : TDashboardPivot",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardPivot",
        "function SetRight(const aCode : String) : TDashboardPivot",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardPivot",
        "function SetAnchor(const aName : String) : TDashboardPivot",
        "function SetMail(aVisible : Boolean = True) : TDashboardPivot",
        "function SetOffline(aVisible : Boolean = True) : TDashboardPivot",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function SetRow(const aColumn : String) : TDashboardPivot",
        "function SetColumn(const aColumn : String) : TDashboardPivot",
        "function SetRowFormat(aFormat : Integer) : TDashboardPivot",
        "function SetColumnFormat(aFormat : Integer) : TDashboardPivot",
        "function SetRowOrder(const aList : String) : TDashboardPivot",
        "function SetColumnOrder(const aList : String) : TDashboardPivot",
        "function AddValue(const aColumn : String; aAggregate : Integer = 0; const aCaption : String = '') : TDashboardPivotValue",
        "function SetTotals(aTotals : Integer) : TDashboardPivot",
        "function SetValueLayout(aLayout : Integer) : TDashboardPivot",
        "function SetEmpty(const aText : String) : TDashboardPivot",
        "function SetSortByTotal(aDescending : Boolean = True) : TDashboardPivot",
    }},
    {"TDashboardLinks", {
        "function SetIcon(const aName : String) : TDashboardLinks",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardLinks",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardLinks",
        "function SetSubtitle(const aText : String) : TDashboardLinks",
        "function SetTip(const aText : String) : TDashboardLinks",
        "function SetBackground(aColor : Integer) : TDashboardLinks",
        "function SetFooter(const aTemplate : String) : TDashboardLinks",
        "function SetWidth(aValue : Integer) : TDashboardLinks",
        "function SetHeight(aPixels : Integer) : TDashboardLinks",
        "function SetMinWidth(aPixels : Integer) : TDashboardLinks",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardLinks",
        "function SetRight(const aCode : String) : TDashboardLinks",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardLinks",
        "function SetAnchor(const aName : String) : TDashboardLinks",
        "function SetMail(aVisible : Boolean = True) : TDashboardLinks",
        "function SetOffline(aVisible : Boolean = True) : TDashboardLinks",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddLink(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function SetStyle(aStyle : Integer) : TDashboardLinks",
    }},
    {"TDashboardFile", {
        "function SetIcon(const aName : String) : TDashboardFile",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardFile",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardFile",
        "function SetSubtitle(const aText : String) : TDashboardFile",
        "function SetTip(const aText : String) : TDashboardFile",
        "function SetBackground(aColor : Integer) : TDashboardFile",
        "function SetFooter(const aTemplate : String) : TDashboardFile",
        "function SetWidth(aValue : Integer) : TDashboardFile",
        "function SetHeight(aPixels : Integer) : TDashboardFile",
        "function SetMinWidth(aPixels : Integer) : TDashboardFile",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardFile",
        "function SetRight(const aCode : String) : TDashboardFile",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardFile",
        "function SetAnchor(const aName : String) : TDashboardFile",
        "function SetMail(aVisible : Boolean = True) : TDashboardFile",
        "function SetOffline(aVisible : Boolean = True) : TDashboardFile",
        "function SetOnClick : TDashboardAction",
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function SetFileName(const aName : String) : TDashboardFile",
        "function SetImageSize(aPx : Integer) : TDashboardFile",
    }},
    {"TDashboardGroup", {
        "function AddKpi(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0; const aIcon : String = ''; const aSubTemplate : String = '') : TDashboardKpi",
        "function AddChart(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardChart",
        "function AddList(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardList",
        "function AddTable(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardTable",
        "function AddText(const aTemplate : String; aWidth : Integer = 0; const aSource : String = '') : TDashboardText",
        "function AddStacked(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardStacked",
        "function AddHeatmap(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardHeatmap",
        "function AddPivot(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardPivot",
        "function AddCalendar(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardCalendar",
        "function AddTimeline(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardTimeline",
        "function AddGauge(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardGauge",
        "function AddMap(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardMap",
        "function AddLinks(const aTitle : String = ''; aWidth : Integer = 0) : TDashboardLinks",
        "function AddForm(const aTitle : String; aWidth : Integer = 0) : TDashboardForm",
        "function AddHtml(const aTemplate : String; aWidth : Integer = 0; const aSource : String = '') : TDashboardHtml",
        "function AddImage(const aSrc : String; aWidth : Integer = 12; const aTitle : String = ''; const aCaption : String = '') : TDashboardImage",
        "function AddFile(const aSrc : String; aWidth : Integer = 6; const aTitle : String = '') : TDashboardFile",
        "function SetMerged(aValue : Boolean = True) : TDashboardGroup",
        "function SetSource(const aSource : String) : TDashboardGroup",
        "function SetOnClick : TDashboardAction",
        "function SetCompareCaption(const aText : String) : TDashboardGroup",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardGroup",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardGroup",
        "function SetVertical(aValue : Boolean = True) : TDashboardGroup",
        "function SetStartNewRow(aValue : Boolean = True) : TDashboardGroup",
        "function SetRight(const aCode : String) : TDashboardGroup",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardGroup",
        "function SetAnchor(const aName : String) : TDashboardGroup",
        "function SetMail(aVisible : Boolean = True) : TDashboardGroup",
        "function SetOffline(aVisible : Boolean = True) : TDashboardGroup",
    }},
    {"TDashboardSection", {
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddKpi(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0; const aIcon : String = ''; const aSubTemplate : String = '') : TDashboardKpi",
        "function AddChart(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardChart",
        "function AddList(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardList",
        "function AddTable(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardTable",
        "function AddText(const aTemplate : String; aWidth : Integer = 0; const aSource : String = '') : TDashboardText",
        "function AddStacked(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardStacked",
        "function AddHeatmap(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardHeatmap",
        "function AddPivot(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardPivot",
        "function AddCalendar(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardCalendar",
        "function AddTimeline(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardTimeline",
        "function AddGauge(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardGauge",
        "function AddMap(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardMap",
        "function AddLinks(const aTitle : String = ''; aWidth : Integer = 0) : TDashboardLinks",
        "function AddForm(const aTitle : String; aWidth : Integer = 0) : TDashboardForm",
        "function AddHtml(const aTemplate : String; aWidth : Integer = 0; const aSource : String = '') : TDashboardHtml",
        "function AddImage(const aSrc : String; aWidth : Integer = 12; const aTitle : String = ''; const aCaption : String = '') : TDashboardImage",
        "function AddFile(const aSrc : String; aWidth : Integer = 6; const aTitle : String = '') : TDashboardFile",
        "function AddGroup(aWidth : Integer = 12) : TDashboardGroup",
        "function SetDesc(const aText : String) : TDashboardSection",
        "function SetSource(const aSource : String) : TDashboardSection",
        "function SetOnClick : TDashboardAction",
        "function SetCompareCaption(const aText : String) : TDashboardSection",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardSection",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardSection",
        "function SetCollapsible(aValue : Boolean = True) : TDashboardSection",
        "function SetCollapsed(aValue : Boolean = True) : TDashboardSection",
        "function SetRight(const aCode : String) : TDashboardSection",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardSection",
        "function SetAnchor(const aName : String) : TDashboardSection",
        "function SetMail(aVisible : Boolean = True) : TDashboardSection",
        "function SetOffline(aVisible : Boolean = True) : TDashboardSection",
    }},
    {"TDashboardTab", {
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddKpi(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0; const aIcon : String = ''; const aSubTemplate : String = '') : TDashboardKpi",
        "function AddChart(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardChart",
        "function AddList(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardList",
        "function AddTable(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardTable",
        "function AddText(const aTemplate : String; aWidth : Integer = 0; const aSource : String = '') : TDashboardText",
        "function AddStacked(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardStacked",
        "function AddHeatmap(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardHeatmap",
        "function AddPivot(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardPivot",
        "function AddCalendar(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardCalendar",
        "function AddTimeline(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardTimeline",
        "function AddGauge(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardGauge",
        "function AddMap(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardMap",
        "function AddLinks(const aTitle : String = ''; aWidth : Integer = 0) : TDashboardLinks",
        "function AddForm(const aTitle : String; aWidth : Integer = 0) : TDashboardForm",
        "function AddHtml(const aTemplate : String; aWidth : Integer = 0; const aSource : String = '') : TDashboardHtml",
        "function AddImage(const aSrc : String; aWidth : Integer = 12; const aTitle : String = ''; const aCaption : String = '') : TDashboardImage",
        "function AddFile(const aSrc : String; aWidth : Integer = 6; const aTitle : String = '') : TDashboardFile",
        "function AddGroup(aWidth : Integer = 12) : TDashboardGroup",
        "function AddSection(const aTitle : String = '') : TDashboardSection",
        "function SetSource(const aSource : String) : TDashboardTab",
        "function SetOnClick : TDashboardAction",
        "function SetCompareCaption(const aText : String) : TDashboardTab",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboardTab",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboardTab",
        "function SetRight(const aCode : String) : TDashboardTab",
        "function SetVisibleWhen(const aKey : String; const aValue : String = '1') : TDashboardTab",
        "function SetAnchor(const aName : String) : TDashboardTab",
        "function SetMail(aVisible : Boolean = True) : TDashboardTab",
        "function SetOffline(aVisible : Boolean = True) : TDashboardTab",
    }},
    {"TDashboard", {
        "function AddFilter(aKind : Integer; const aKey : String; const aCaption : String = '') : TDashboardFilter",
        "function AddAction(const aCaption : String; const aIcon : String = '') : TDashboardAction",
        "function AddActionStd(aKind : Integer; const aIcon : String = ''; const aCaption : String = '') : TDashboardAction",
        "function AddKpi(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0; const aIcon : String = ''; const aSubTemplate : String = '') : TDashboardKpi",
        "function AddChart(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardChart",
        "function AddList(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardList",
        "function AddTable(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardTable",
        "function AddText(const aTemplate : String; aWidth : Integer = 0; const aSource : String = '') : TDashboardText",
        "function AddStacked(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardStacked",
        "function AddHeatmap(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardHeatmap",
        "function AddPivot(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardPivot",
        "function AddCalendar(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardCalendar",
        "function AddTimeline(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardTimeline",
        "function AddGauge(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardGauge",
        "function AddMap(const aTitle : String; const aSource : String = ''; aWidth : Integer = 0) : TDashboardMap",
        "function AddLinks(const aTitle : String = ''; aWidth : Integer = 0) : TDashboardLinks",
        "function AddForm(const aTitle : String; aWidth : Integer = 0) : TDashboardForm",
        "function AddHtml(const aTemplate : String; aWidth : Integer = 0; const aSource : String = '') : TDashboardHtml",
        "function AddImage(const aSrc : String; aWidth : Integer = 12; const aTitle : String = ''; const aCaption : String = '') : TDashboardImage",
        "function AddFile(const aSrc : String; aWidth : Integer = 6; const aTitle : String = '') : TDashboardFile",
        "function AddGroup(aWidth : Integer = 12) : TDashboardGroup",
        "function SetRight(const aCode : String) : TDashboard",
        "function SetSubtitle(const aText : String) : TDashboard",
        "function SetIcon(const aName : String) : TDashboard",
        "function SetFooter(const aText : String) : TDashboard",
        "function SetVersion(aScript : Integer) : TDashboard",
        "function SetTargetEngineVersion(aTargetEngineVersion : Integer) : TDashboard",
        "function SetLog(aMode : Integer) : TDashboard",
        "function SetMailHeader(const aText : String; const aSource : String = '') : TDashboard",
        "function SetMailFooter(const aText : String; const aSource : String = '') : TDashboard",
        "function AddNotice(const aText : String) : TDashboardNotice",
        "function SetRefreshIntervalSec(aSeconds : Integer) : TDashboard",
        "function SetRefreshInBackground(aValue : Boolean = True) : TDashboard",
        "function SetNow(aValue : TDateTime) : TDashboard",
        "function SetSource(const aSource : String) : TDashboard",
        "function SetOnClick : TDashboardAction",
        "function SetCompareCaption(const aText : String) : TDashboard",
        "function SetRefreshOnEvents(const aCodes : String) : TDashboard",
        "function SetDarkMode(aValue : Boolean = True) : TDashboard",
        "function SetTheme(const aKey : String) : TDashboard",
        "function SetHolidays(aValue : Boolean = True) : TDashboard",
        "function AddDayOff(aDate : TDateTime; const aName : String) : TDashboard",
        "function AddEvent(const aCode, aCaption : String) : TDashboard",
        "function AddSourceSQL(const aKey, aSQL : String) : TDashboardSource",
        "function AddSourceFixed(const aKey : String) : TDashboardSource",
        "function AddSourceFS(const aKey, aScript : String) : TDashboardSource",
        "function AddTab(const aTitle : String; const aIcon : String = '') : TDashboardTab",
        "function AddSection(const aTitle : String = '') : TDashboardSection",
        "function AddCss(const aCss : String) : TDashboard",
        "function AddJs(const aJs : String) : TDashboard",
        "procedure Register",
        "procedure Show(const aCaption : String = ''; aRectIndex : Integer = -1; aOpenInBrowser : Boolean = False; aImageIndex : Integer = -1)",
        "procedure ShowMobile(const aTitle : String = ''; const aSubTitle : String = ''; aIco : Integer = -1; aNewWindow : Boolean = False)",
        "function GetUrl : String",
        "function SetOperator(aIdOperatora : Integer) : TDashboard",
        "function OperatorId : Integer",
        "function IsMockup : Boolean",
        "function PermissionWhere(aTable : Integer; const aAlias : String; aMode : Integer = 0) : String",
        "function PermissionJoins(aTable : Integer; const aAlias : String; const aExisting : String = ''; aMode : Integer = 0) : String",
        "function SetMobile(aValue : Boolean = True) : TDashboard",
        "function OfflineHtml(const aTabs : String = '') : String",
        "function SaveOfflineHtml(const aFileName : String = ''; const aTabs : String = '') : String",
        "function MockupHtml(const aTabs : String = '') : String",
        "function SaveMockupHtml(const aFileName : String = ''; const aTabs : String = '') : String",
        "function SetMockupKeep(const aColumns : String) : TDashboard",
        "function SetMockupNumbers(aValue : Boolean = True) : TDashboard",
        "function MailHtml(const aTabs : String; aImageMode : Integer; var aImages : String) : String",
        "function SaveMailHtml(const aFileName : String = ''; const aTabs : String = ''; aImageMode : Integer = 2) : String",
        "function SavePng(const aFileName : String = ''; const aTabs : String = ''; aWidth : Integer = 0; aHeight : Integer = 0) : String",
    }},
};
const std::pair<const char*, int> kConstants[] = {
    {"dfNumber", 0}, {"dfMoney", 1}, {"dfPercent", 2}, {"dfHours", 3}, {"dfDate", 4}, {"dfText", 5},
    {"dfMonth", 6}, {"dfDay", 7}, {"dfDateTime", 8}, {"dfDuration", 9}, {"dfDurationMs", 10}, {"dfTime", 11},
    {"dfRelative", 12}, {"dfAuto", -1}, {"dcNone", 0}, {"dcAccent", 1}, {"dcSoft", 2}, {"dcOk", 3},
    {"dcWarning", 4}, {"dcDanger", 5}, {"dcSeries1", 6}, {"dcSeries2", 7}, {"dcSeries3", 8}, {"dcSeries4", 9},
    {"dcSeries5", 10}, {"dcSeries6", 11}, {"dcNeutral", 12}, {"fkText", 0}, {"fkDate", 1}, {"fkNumber", 2},
    {"fkSelect", 3}, {"fkMultiSelect", 4}, {"fkCheck", 5}, {"fkButtons", 6}, {"fkPeriod", 7}, {"miCid", 0},
    {"miFile", 1}, {"miData", 2}, {"dpToday", 0}, {"dpWeek", 1}, {"dpWeekToDate", 2}, {"dpMonth", 3},
    {"dpMonthToDate", 4}, {"dpPrevMonth", 5}, {"dpQuarter", 6}, {"dpQuarterToDate", 7}, {"dpYear", 8},
    {"dpYearToDate", 9}, {"dpLast12Months", 10}, {"dpCustom", 11}, {"dpPrevQuarter", 12}, {"pcPreviousYear", 0},
    {"pcPreviousPeriod", 1}, {"pcNone", 2}, {"asRefresh", 0}, {"asMaximize", 1}, {"asCopyTable", 2},
    {"asCopyImage", 3}, {"asExportCsv", 4}, {"asShowInBrowser", 5}, {"asClose", 6}, {"ckColumns", 0},
    {"ckLine", 1}, {"ckBars", 2}, {"ckStacked", 3}, {"ckStacked100", 4}, {"ckPie", 5}, {"ckDonut", 6},
    {"ckFunnel", 7}, {"ckFunnelBar", 8}, {"ckRadar", 9}, {"caLeft", 0}, {"caRight", 1}, {"slSolid", 0},
    {"slDashed", 1}, {"csNone", 0}, {"csArc", 1}, {"csAbove", 2}, {"mkPin", 0}, {"mkLabelRight", 1},
    {"mkPinUp", 2}, {"mkLabelLeft", 3}, {"mkVehicle", 4}, {"mkDot", 5}, {"lmAlways", 0}, {"lmOnlineOnly", 1},
    {"lmDisabled", 2}, {"nrNone", 0}, {"nrDay", 1}, {"nrForever", 2}, {"gsArc", 0}, {"gsRing", 1}, {"gsBar", 2},
    {"cvMonth", 1}, {"cvWeek", 2}, {"cvDay", 4}, {"cvAgenda", 8}, {"cvWorkWeek", 16}, {"cvResMonth", 32},
    {"lfText", 0}, {"lfValue", 1}, {"lfBar", 2}, {"lfProgress", 3}, {"lfBadge", 4}, {"lfDue", 5}, {"lfCheck", 6},
    {"lfIcon", 7}, {"lfStack", 8}, {"lfChange", 9}, {"agSum", 0}, {"agCount", 1}, {"agMin", 2}, {"agMax", 3},
    {"agAvg", 4}, {"agFirst", 5}, {"lsList", 0}, {"lsButtons", 1}, {"lsChips", 2}, {"ptNone", 0}, {"ptRight", 1},
    {"ptBottom", 2}, {"ptBoth", 3}, {"plLines", 0}, {"plColumns", 1}, {"shNone", 0}, {"shRow", 1}, {"shColumn", 2},
    {"shTotal", 3}, {"ffText", 0}, {"ffMemo", 1}, {"ffNumber", 2}, {"ffMoney", 3}, {"ffDate", 4}, {"ffCheck", 5},
    {"ffSelect", 6}, {"ffHidden", 7}, {"tsAuto", 0}, {"tsDay", 1}, {"tsWeek", 2}, {"tsMonth", 3}, {"tsQuarter", 4},
    {"haLeft", 0}, {"haCenter", 1}, {"haRight", 2}, {"prRegister", 0}, {"prCustomerCard", 1}, {"prProjectCard", 2},
};

uint32_t Crc32(std::string_view bytes) {
    static const auto kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The registered class of an element: its most derived class.
const char* ClassNameOf(const TDashboardObj& o) {
#define ORVIX_DASH_CLASS(T) \
    if (dynamic_cast<const T*>(&o)) return #T;
    ORVIX_DASH_CLASS(TDashboard)
    ORVIX_DASH_CLASS(TDashboardKpi)
    ORVIX_DASH_CLASS(TDashboardChart)
    ORVIX_DASH_CLASS(TDashboardGauge)
    ORVIX_DASH_CLASS(TDashboardHeatmap)
    ORVIX_DASH_CLASS(TDashboardPivot)
    ORVIX_DASH_CLASS(TDashboardCalendar)
    ORVIX_DASH_CLASS(TDashboardTimeline)
    ORVIX_DASH_CLASS(TDashboardList)
    ORVIX_DASH_CLASS(TDashboardTable)
    ORVIX_DASH_CLASS(TDashboardText)
    ORVIX_DASH_CLASS(TDashboardStacked)
    ORVIX_DASH_CLASS(TDashboardLinks)
    ORVIX_DASH_CLASS(TDashboardMap)
    ORVIX_DASH_CLASS(TDashboardForm)
    ORVIX_DASH_CLASS(TDashboardHtml)
    ORVIX_DASH_CLASS(TDashboardImage)
    ORVIX_DASH_CLASS(TDashboardFile)
    ORVIX_DASH_CLASS(TDashboardGroup)
    ORVIX_DASH_CLASS(TDashboardSection)
    ORVIX_DASH_CLASS(TDashboardTab)
    ORVIX_DASH_CLASS(TDashboardAction)
    ORVIX_DASH_CLASS(TDashboardFilter)
    ORVIX_DASH_CLASS(TDashboardSource)
    ORVIX_DASH_CLASS(TDashboardNotice)
    ORVIX_DASH_CLASS(TDashboardColumn)
    ORVIX_DASH_CLASS(TDashboardListField)
    ORVIX_DASH_CLASS(TDashboardPivotValue)
    ORVIX_DASH_CLASS(TDashboardFormField)
    ORVIX_DASH_CLASS(TDashboardMapShape)
    ORVIX_DASH_CLASS(TDashboardMapMarker)
    ORVIX_DASH_CLASS(TDashboardMapLayer)
#undef ORVIX_DASH_CLASS
    return "TDashboardObj";
}

// One call as an operation sees it.
struct Ctx {
    Call& c;
    TDashboardObj& obj;
    TDashboardRTTIFunctions& module;
    std::string S(size_t i) const { return LenientText(c.args.at(i)); }
    int I(size_t i) const { return IntegerArg(c.args.at(i)); }
    bool B(size_t i) const { return BooleanArg(c.args.at(i)); }
    double F(size_t i) const { return FloatArg(c.args.at(i)); }
    const Variant& V(size_t i) const { return c.args.at(i); }
    template <class T>
    T& As() const {
        return static_cast<T&>(obj);
    }
    void Self() const { c.result = ObjectResult(c.instance); }
    void Ret(TDashboardObj* element) const { c.result = ObjectResult(module.Handle(element)); }
};
using Op = void (*)(const Ctx&);
using OpTable = std::unordered_map<std::string, Op>;

// One class test of the dispatch: instances of the class (or a descendant) look for the member in
// its table; a terminal class stops the search when the member is not there.
struct Step {
    bool (*is)(const TDashboardObj&);
    const char* class_name;
    bool terminal;
    OpTable ops;
};
template <class T>
bool Is(const TDashboardObj& o) {
    return dynamic_cast<const T*>(&o) != nullptr;
}

// Fluent setters: call, then answer the element itself.
#define SET(NAME, TYPE, ...) \
    {NAME, [](const Ctx& x) { \
         x.As<TYPE>().__VA_ARGS__; \
         x.Self(); \
     }}
#define RET(NAME, TYPE, ...) \
    {NAME, [](const Ctx& x) { x.Ret(x.As<TYPE>().__VA_ARGS__); }}

const std::vector<Step>& DispatchSteps() {
    static const std::vector<Step> steps = [] {
        std::vector<Step> s;
        s.push_back({Is<TDashboardTile>, "TDashboardTile", false, {SET("SETALIGN", TDashboardTile, SetAlign(x.I(0)))}});
        s.push_back({Is<TDashboardBar>,
                     "TDashboardBar",
                     false,
                     {SET("SETRIGHT", TDashboardBar, SetRight(x.S(0))),
                      SET("SETVISIBLEWHEN", TDashboardBar, SetVisibleWhen(x.S(0), x.S(1))),
                      SET("SETMAIL", TDashboardBar, SetMail(x.B(0))),
                      SET("SETOFFLINE", TDashboardBar, SetOffline(x.B(0))),
                      SET("SETANCHOR", TDashboardBar, SetAnchor(x.S(0)))}});
        s.push_back({Is<TDashboardNotice>, "TDashboardNotice", false, {}});
        s.push_back({Is<TDashboardAction>,
                     "TDashboardAction",
                     true,
                     {SET("SETTIP", TDashboardAction, SetTip(x.S(0))),
                      SET("SETCOLOR", TDashboardAction, SetColor(x.I(0))),
                      SET("SETOPEN", TDashboardAction, SetOpen(x.S(0), x.S(1))),
                      SET("SETOPENTOOL", TDashboardAction, SetOpenTool(x.I(0), x.S(1), x.I(2), x.I(3), x.S(4))),
                      SET("SETFILTERFROM", TDashboardAction, SetFilterFrom(x.S(0), x.S(1))),
                      SET("SETGOTOTAB", TDashboardAction, SetGoToTab(x.I(0))),
                      SET("SETFILTERVALUE", TDashboardAction, SetFilterValue(x.S(0), x.S(1))),
                      SET("SETGOTO", TDashboardAction, SetGoTo(x.S(0))),
                      SET("SETCLOSE", TDashboardAction, SetClose(x.B(0))),
                      SET("SETNONE", TDashboardAction, SetNone()),
                      SET("SETCONFIRM", TDashboardAction, SetConfirm(x.S(0), x.S(1), x.S(2))),
                      SET("SETDESC", TDashboardAction, SetDesc(x.S(0))),
                      SET("SETRUNSCRIPT", TDashboardAction, SetRunScript(x.S(0)))}});
        s.push_back({Is<TDashboardFilter>,
                     "TDashboardFilter",
                     true,
                     {SET("ADDOPTION", TDashboardFilter, AddOption(x.S(0), x.V(1))),
                      SET("ADDOPTIONKEYS", TDashboardFilter, AddOptionKeys(x.S(0), x.V(1), x.S(2))),
                      SET("ADDMONTHS", TDashboardFilter, AddMonths(x.I(0), x.I(1))),
                      SET("SETOPTIONSFROM", TDashboardFilter, SetOptionsFrom(x.S(0), x.S(1), x.S(2))),
                      SET("SETALLCAPTION", TDashboardFilter, SetAllCaption(x.S(0))),
                      SET("SETDEFAULT", TDashboardFilter, SetDefault(x.V(0))),
                      SET("SETCOMPARE", TDashboardFilter, SetCompare(x.I(0))),
                      SET("SETPLACEHOLDER", TDashboardFilter, placeholder = x.S(0)),
                      SET("SETTIP", TDashboardFilter, tip = x.S(0)),
                      SET("SETALLOWGRAYED", TDashboardFilter, allow_grayed = x.B(0)),
                      SET("SETICON", TDashboardFilter, icon = x.S(0)),
                      SET("ADDOFFLINEVALUE", TDashboardFilter, AddOfflineValue(x.V(0))),
                      SET("ADDOFFLINEVALUES", TDashboardFilter, AddOfflineValues(x.S(0)))}});
        s.push_back({Is<TDashboardSource>,
                     "TDashboardSource",
                     true,
                     {SET("SETREFRESHONEVENTS", TDashboardSource, SetRefreshOnEvents(x.S(0))),
                      SET("ADDROW", TDashboardSource, AddRow(x.V(0), x.S(1)))}});
        // The kinds of the tile models: their own members come with them.
        s.push_back({Is<TDashboardColumn>, "TDashboardColumn", false, {}});
        s.push_back({Is<TDashboardPivotValue>, "TDashboardPivotValue", true, {}});
        s.push_back({Is<TDashboardChart>, "TDashboardChart", false, {}});
        s.push_back({Is<TDashboardGauge>, "TDashboardGauge", false, {}});
        s.push_back({Is<TDashboardMap>, "TDashboardMap", false, {}});
        s.push_back({Is<TDashboardMapLayer>, "TDashboardMapLayer", false, {}});
        s.push_back({Is<TDashboardMapMarker>, "TDashboardMapMarker", false, {}});
        s.push_back({Is<TDashboardMapShape>, "TDashboardMapShape", false, {}});
        s.push_back({Is<TDashboardList>, "TDashboardList", false, {}});
        s.push_back({Is<TDashboardListField>, "TDashboardListField", true, {}});
        s.push_back({Is<TDashboardFormField>, "TDashboardFormField", true, {}});
        s.push_back({Is<TDashboardForm>, "TDashboardForm", false, {}});
        s.push_back({Is<TDashboardStacked>, "TDashboardStacked", false, {}});
        s.push_back({Is<TDashboardCalendar>, "TDashboardCalendar", false, {}});
        s.push_back({Is<TDashboardEvents>, "TDashboardEvents", false, {}});
        s.push_back({Is<TDashboardTimeline>, "TDashboardTimeline", false, {}});
        s.push_back({Is<TDashboardHeatmap>, "TDashboardHeatmap", false, {}});
        s.push_back({Is<TDashboardPivot>, "TDashboardPivot", false, {}});
        s.push_back({Is<TDashboardCross>, "TDashboardCross", false, {}});
        s.push_back({Is<TDashboardLinks>, "TDashboardLinks", false, {}});
        s.push_back({Is<TDashboardImage>, "TDashboardImage", false, {}});
        s.push_back({Is<TDashboardFile>, "TDashboardFile", false, {}});
        s.push_back({Is<TDashboardColored>,
                     "TDashboardColored",
                     false,
                     {SET("ADDCOLORRULE", TDashboardColored, AddColorRule(x.S(0), x.F(1), x.I(2), x.S(3))),
                      SET("SETCOLORELSE", TDashboardColored, SetColorElse(x.I(0), x.S(1))),
                      SET("SETCOLORFROM", TDashboardColored, SetColorFrom(x.S(0), x.S(1))),
                      SET("SETCOLORSCALE", TDashboardColored, color_scale = x.B(0))}});
        s.push_back({Is<TDashboardTable>, "TDashboardTable", false, {}});
        s.push_back({Is<TDashboardKpi>,
                     "TDashboardKpi",
                     false,
                     {SET("SETVALUE", TDashboardKpi, SetValue(x.S(0), x.S(1))),
                      SET("SETFIXEDVALUE", TDashboardKpi, SetFixedValue(x.V(0))),
                      SET("SETPREVIOUS", TDashboardKpi, previous_column = x.S(0)),
                      SET("SETCOMPARECAPTION", TDashboardKpi, compare_caption = x.S(0)),
                      SET("SETLOWERISBETTER", TDashboardKpi, lower_is_better = x.B(0)),
                      SET("SETGOAL", TDashboardKpi, goal = JsonVariant(x.V(0))),
                      SET("SETSUB", TDashboardKpi, sub = x.S(0)),
                      {"SETBADGE",
                       [](const Ctx& x) {
                           auto& k = x.As<TDashboardKpi>();
                           const std::string column = x.S(0), text = x.S(1);
                           const int color = x.I(2);
                           k.badge_column = column;
                           k.badge_template = text;
                           k.badge_color = color;
                           x.Self();
                       }},
                      SET("SETFORMAT", TDashboardKpi, SetFormat(x.I(0))),
                      SET("SETDECIMALS", TDashboardKpi, SetDecimals(x.I(0), x.I(1))),
                      SET("SETUNIT", TDashboardKpi, SetUnit(x.S(0))),
                      {"SETSPARK", [](const Ctx& x) {
                           auto& k = x.As<TDashboardKpi>();
                           const std::string source = x.S(0), column = x.S(1);
                           k.spark_source = source;
                           k.spark_column = column;
                           x.Self();
                       }}}});
        s.push_back({Is<TDashboardTile>,
                     "TDashboardTile",
                     false,
                     {SET("SETICON", TDashboardTile, icon = x.S(0)),
                      SET("SETSUBTITLE", TDashboardTile, subtitle = x.S(0)),
                      SET("SETTIP", TDashboardTile, tip = x.S(0)),
                      SET("SETBACKGROUND", TDashboardTile, background = x.I(0)),
                      SET("SETFOOTER", TDashboardTile, footer = x.S(0)),
                      SET("SETWIDTH", TDashboardTile, width = x.I(0)),
                      SET("SETHEIGHT", TDashboardTile, height = x.I(0)),
                      SET("SETMINWIDTH", TDashboardTile, SetMinWidth(x.I(0))),
                      SET("SETSTARTNEWROW", TDashboardTile, start_new_row = x.B(0)),
                      RET("SETONCLICK", TDashboardTile, SetOnClick())}});
        s.push_back({Is<TDashboard>,
                     "TDashboard",
                     false,
                     {SET("SETSUBTITLE", TDashboard, subtitle = x.S(0)),
                      SET("SETICON", TDashboard, icon = x.S(0)),
                      SET("SETFOOTER", TDashboard, footer = x.S(0)),
                      SET("SETVERSION", TDashboard, SetVersion(x.I(0))),
                      SET("SETTARGETENGINEVERSION", TDashboard, SetTargetEngineVersion(x.I(0))),
                      SET("SETLOG", TDashboard, SetLog(x.I(0))),
                      SET("SETMAILHEADER", TDashboard, SetMailPart(true, x.S(0), x.S(1))),
                      SET("SETMAILFOOTER", TDashboard, SetMailPart(false, x.S(0), x.S(1))),
                      SET("SETREFRESHINTERVALSEC", TDashboard, page_refresh = x.I(0)),
                      SET("SETREFRESHINBACKGROUND", TDashboard, refresh_in_background = x.B(0)),
                      SET("SETNOW", TDashboard, now = x.F(0)),
                      SET("SETDARKMODE", TDashboard, dark = x.B(0)),
                      SET("SETTHEME", TDashboard, SetTheme(x.S(0))),
                      SET("SETHOLIDAYS", TDashboard, holidays_off = !x.B(0)),
                      SET("ADDDAYOFF", TDashboard, AddDayOff(x.F(0), x.S(1))),
                      SET("ADDEVENT", TDashboard, AddEvent(x.S(0), x.S(1))),
                      RET("ADDSOURCESQL", TDashboard, AddSourceSQL(x.S(0), x.S(1))),
                      RET("ADDSOURCEFIXED", TDashboard, AddSourceFixed(x.S(0))),
                      RET("ADDSOURCEFS", TDashboard, AddSourceFS(x.S(0), x.S(1))),
                      RET("ADDTAB", TDashboard, AddTab(x.S(0), x.S(1))),
                      RET("ADDSECTION", TDashboard, AddSection(x.S(0))),
                      SET("ADDCSS", TDashboard, added_css.push_back(x.S(0))),
                      SET("ADDJS", TDashboard, added_js.push_back(x.S(0))),
                      {"REGISTER",
                       [](const Ctx& x) {
                           x.As<TDashboard>().Register();
                           x.c.result = 0;
                       }},
                      {"SHOW",
                       [](const Ctx& x) {
                           x.As<TDashboard>().Show(x.S(0), x.I(1), x.B(2), x.I(3));
                           x.c.result = 0;
                       }},
                      {"SHOWMOBILE",
                       [](const Ctx& x) {
                           scripting::ConvertArgs(x.c, "LLIB");
                           x.As<TDashboard>().Show(x.S(0), -1, false, -1);
                           x.c.result = 0;
                       }},
                      {"GETURL", [](const Ctx& x) { x.c.result = Variant(x.As<TDashboard>().GetUrl()); }},
                      SET("SETOPERATOR", TDashboard, SetOperator(x.I(0))),
                      {"OPERATORID", [](const Ctx& x) { x.c.result = Variant(x.As<TDashboard>().operator_id); }},
                      {"ISMOCKUP", [](const Ctx& x) { x.c.result = Variant(x.As<TDashboard>().mockup); }},
                      {"PERMISSIONWHERE",
                       [](const Ctx& x) {
                           x.c.result = Variant(x.As<TDashboard>().PermissionWhere(x.I(0), x.S(1), x.I(2)));
                       }},
                      {"PERMISSIONJOINS",
                       [](const Ctx& x) {
                           x.c.result =
                               Variant(x.As<TDashboard>().PermissionJoins(x.I(0), x.S(1), x.S(2), x.I(3)));
                       }},
                      SET("SETMOBILE", TDashboard, mobile = x.B(0))}});
        s.push_back({Is<TDashboardTab>, "TDashboardTab", false, {RET("ADDSECTION", TDashboardTab, AddSection(x.S(0)))}});
        s.push_back({Is<TDashboardSection>,
                     "TDashboardSection",
                     false,
                     {SET("SETDESC", TDashboardSection, description = x.S(0)),
                      SET("SETCOLLAPSIBLE", TDashboardSection, SetCollapsible(x.B(0))),
                      SET("SETCOLLAPSED", TDashboardSection, SetCollapsed(x.B(0)))}});
        s.push_back({Is<TDashboardGroup>,
                     "TDashboardGroup",
                     false,
                     {SET("SETMERGED", TDashboardGroup, merged = x.B(0)),
                      SET("SETVERTICAL", TDashboardGroup, vertical = x.B(0)),
                      SET("SETSTARTNEWROW", TDashboardGroup, new_row = x.B(0))}});
        s.push_back(
            {Is<TDashboardBar>,
             "TDashboardBar",
             false,
             {SET("SETREFRESHINTERVALSEC", TDashboardBar, SetRefreshIntervalSec(x.I(0))),
              SET("SETREFRESHONEVENTS", TDashboardBar, SetRefreshOnEvents(x.S(0))),
              RET("ADDFILTER", TDashboardBar, AddFilter(x.I(0), x.S(1), x.S(2))),
              RET("ADDACTION", TDashboardBar, AddAction(x.S(0), x.S(1))),
              RET("ADDACTIONSTD", TDashboardBar, AddActionStd(x.I(0), x.S(1), x.S(2))),
              SET("SETSOURCE", TDashboardBar, SetSource(x.S(0))),
              RET("SETONCLICK", TDashboardBar, SetOnClick()),
              SET("SETCOMPARECAPTION", TDashboardBar, SetCompareCaption(x.S(0))),
              RET("ADDKPI", TDashboardBar, AddKpi(x.S(0), x.S(1), x.I(2), x.S(3), x.S(4))),
              RET("ADDCHART", TDashboardBar, AddTile(kTileChart, x.S(0), x.S(1), x.I(2))),
              RET("ADDLIST", TDashboardBar, AddTile(kTileList, x.S(0), x.S(1), x.I(2))),
              RET("ADDTABLE", TDashboardBar, AddTile(kTileTable, x.S(0), x.S(1), x.I(2))),
              RET("ADDSTACKED", TDashboardBar, AddTile(kTileStacked, x.S(0), x.S(1), x.I(2))),
              RET("ADDHEATMAP", TDashboardBar, AddTile(kTileHeatmap, x.S(0), x.S(1), x.I(2))),
              RET("ADDPIVOT", TDashboardBar, AddTile(kTilePivot, x.S(0), x.S(1), x.I(2))),
              RET("ADDCALENDAR", TDashboardBar, AddTile(kTileCalendar, x.S(0), x.S(1), x.I(2))),
              RET("ADDTIMELINE", TDashboardBar, AddTile(kTileTimeline, x.S(0), x.S(1), x.I(2))),
              RET("ADDGAUGE", TDashboardBar, AddTile(kTileGauge, x.S(0), x.S(1), x.I(2))),
              RET("ADDMAP", TDashboardBar, AddMap(x.S(0), x.S(1), x.I(2))),
              RET("ADDTEXT", TDashboardBar, AddText(x.S(0), x.I(1), x.S(2))),
              RET("ADDHTML", TDashboardBar, AddHtml(x.S(0), x.I(1), x.S(2))),
              RET("ADDLINKS", TDashboardBar, AddLinks(x.S(0), x.I(1))),
              RET("ADDFORM", TDashboardBar, AddForm(x.S(0), x.I(1))),
              RET("ADDIMAGE", TDashboardBar, AddImage(x.S(0), x.I(1), x.S(2), x.S(3))),
              RET("ADDFILE", TDashboardBar, AddFile(x.S(0), x.I(1), x.S(2))),
              RET("ADDGROUP", TDashboardBar, AddGroup(x.I(0)))}});
        return s;
    }();
    return steps;
}
#undef SET
#undef RET

// The bar members a tile has; the others of the last step belong to the root and containers.
bool TileBarMember(const std::string& name) {
    return name == "SETREFRESHINTERVALSEC" || name == "SETREFRESHONEVENTS" || name == "ADDFILTER" ||
           name == "ADDACTION" || name == "ADDACTIONSTD";
}

[[noreturn]] void NotServed(const Call& c, std::string_view class_name) {
    throw Exception("Składowa \""_wa + c.spelled + "\" klasy " + std::string(class_name) +
                    " jest zadeklarowana dla skryptów, ale nie została obsłużona w moście "_wa +
                    "RTTI (DashboardRTTI). To błąd programu, nie skryptu."_wa);
}

}  // namespace

std::string DashboardKey(std::string_view title, int number) {
    std::string key = "t" + LowerCase(IntToHex(static_cast<int64_t>(Crc32(AnsiUpperCase(Trim(title)))), 8));
    if (number > 0) key += "-" + IntToStr(number);
    return key;
}

TDashboardRTTIFunctions::TDashboardRTTIFunctions(Engine& engine) : engine_(engine) {
    for (const auto& [name, value] : kConstants) engine.AddConstant(name, "Integer", Variant(value));
    for (const char* name : kClassOrder) {
        auto cls = engine.AddClass(name, "TObject", true);
        // Elements come from Dashboard and the Add... members, never from a constructor.
        cls.AfterConstruction([](Engine& e, const script::Value& instance) {
            e.FreeObject(instance);
            throw Exception(
                "Elementów pulpitu nie tworzy się konstruktorem (Create) – pulpit daje funkcja Dashboard, "
                "a jego elementy metody Add… (np. D.AddTab, D.AddKpi)."_wa);
        });
        if (std::string_view(name) == "TDashboard") {
            cls.BeforeFree([this](Engine& e, const script::Value& instance) {
                if (auto* d = static_cast<TDashboardObj*>(e.Native(instance)))
                    FreeDashboard(static_cast<TDashboard*>(d));
            });
        } else {
            cls.BeforeFree([](Engine&, const script::Value&) {
                throw Exception(
                    "Elementów pulpitu (kafelków, zakładek, sekcji, filtrów, kolumn…) nie zwalnia się w skrypcie "
                    "(Free) – zwalnia je pulpit razem z sobą po zakończeniu skryptu."_wa);
            });
        }
    }
    auto handler = [this](Call& c) { CallMethod(c); };
    for (const MemberList& list : kMembers) {
        script::ClassBuilder cls(engine, *engine.FindClass(list.cls));
        for (const char* declaration : list.decls) cls.Method(declaration, handler);
    }
    engine.AddFunction("function Dashboard(const aTitle : String = ''; aNo : Integer = 0) : TDashboard", handler);
    engine.AddFunction(
        "function PermissionWhere(aTable : Integer; const aAlias : String; aMode : Integer = 0; "
        "aIdOperatora : Integer = 0) : String",
        handler);
    engine.AddFunction(
        "function PermissionJoins(aTable : Integer; const aAlias : String; const aExisting : String = ''; "
        "aMode : Integer = 0; aIdOperatora : Integer = 0) : String",
        handler);
}

TDashboardRTTIFunctions::~TDashboardRTTIFunctions() {
    std::vector<TDashboard*> list;
    list.swap(dashboards_);
    for (TDashboard* d : list) {
        d->owner_list = nullptr;
        delete d;
    }
}

TDashboard* TDashboardRTTIFunctions::CreateDashboard(std::string_view title, int number) {
    auto d = std::make_unique<TDashboard>(DashboardKey(title, number), title);
    d->owner_list = &dashboards_;
    dashboards_.push_back(d.get());
    return d.release();
}

void TDashboardRTTIFunctions::FreeDashboard(TDashboard* dashboard) {
    for (const auto& obj : dashboard->objects)
        if (auto it = handles_.find(obj.get()); it != handles_.end()) {
            engine_.FreeObject(it->second);
            handles_.erase(it);
        }
    handles_.erase(dashboard);
    delete dashboard;  // leaves the list by itself
}

script::Value TDashboardRTTIFunctions::Handle(TDashboardObj* element) {
    if (!element) return script::Value::Object(0);
    if (auto it = handles_.find(element); it != handles_.end()) return it->second;
    const script::ClassInfo* cls = engine_.FindClass(ClassNameOf(*element));
    // The dashboard owns the element: the reference never frees it.
    script::Value handle = engine_.NewObject(*cls, std::shared_ptr<void>(element, [](void*) {}));
    handles_.emplace(element, handle);
    return handle;
}

void TDashboardRTTIFunctions::CallMethod(Call& c) {
    if (!c.cls) {
        if (c.name == "DASHBOARD") {
            const std::string title = LenientText(c.args.at(0));
            c.result = ObjectResult(Handle(CreateDashboard(title, IntegerArg(c.args.at(1)))));
        } else if (c.name == "PERMISSIONWHERE") {
            const int table = IntegerArg(c.args.at(0)), mode = IntegerArg(c.args.at(2));
            const std::string alias = LenientText(c.args.at(1));
            c.result = Variant(PermissionWhereFor(ResolveOperatorId(IntegerArg(c.args.at(3))), table, alias, mode));
        } else if (c.name == "PERMISSIONJOINS") {
            const int table = IntegerArg(c.args.at(0)), mode = IntegerArg(c.args.at(3));
            const std::string alias = LenientText(c.args.at(1)), existing = LenientText(c.args.at(2));
            c.result = Variant(
                PermissionJoinsFor(ResolveOperatorId(IntegerArg(c.args.at(4))), table, alias, existing, mode));
        } else {
            throw Exception("Nie znam funkcji globalnej \"" + c.spelled + "\". " +
                            "Jeśli to miała być składowa obiektu, sprawdź pisownię nazw w CAŁYM "_wa +
                            "wywołaniu - nieistniejąca składowa (np. AddFooter zamiast SetFooter) "_wa +
                            "zgłasza się dokładnie w ten sposób, pod nazwą pierwszego wywołania "_wa + "w łańcuchu."_wa);
        }
        return;
    }
    auto& obj = *static_cast<TDashboardObj*>(scripting::NativeOf(c.engine, c.instance, *c.cls, c.spelled));
    const std::string name = AnsiUpperCase(c.name);
    const bool tile = dynamic_cast<const TDashboardTile*>(&obj) != nullptr;
    const std::vector<Step>& steps = DispatchSteps();
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (!step.is(obj)) continue;
        auto it = step.ops.find(name);
        const bool last = i + 1 == steps.size();
        if (it != step.ops.end() && !(last && tile && !TileBarMember(name))) {
            it->second(Ctx{c, obj, *this});
            return;
        }
        if (step.terminal) NotServed(c, step.class_name);
    }
    NotServed(c, ClassNameOf(obj));
}

void AddDashboardModule() {
    script::AddRegistrationModule(kDashboardModule,
                                  [](Engine& e) { return std::make_unique<TDashboardRTTIFunctions>(e); });
}

}  // namespace orvix::dashboards
