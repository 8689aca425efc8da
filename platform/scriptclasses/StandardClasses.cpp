#include "platform/scriptclasses/StandardClasses.h"

#include "platform/rtl/Win1250.h"
#include "platform/scriptclasses/ClassSupport.h"

namespace orvix::scriptclasses {

namespace {

// Delphi's screen classes (forms, controls, data-aware controls, dialogs, menus, charts): a
// service has no screen to show them on.
constexpr const char* kScreenOnlyClasses[] = {
    // forms and the screen
    "TForm", "TCustomForm", "TFrame", "TScreen", "TApplication", "TDataModule",
    // standard and extended controls
    "TControl", "TWinControl", "TGraphicControl", "TCustomControl", "TButton", "TBitBtn", "TSpeedButton", "TLabel",
    "TEdit", "TMaskEdit", "TLabeledEdit", "TMemo", "TRichEdit", "TCheckBox", "TRadioButton", "TRadioGroup", "TListBox",
    "TCheckListBox", "TComboBox", "TPanel", "TGroupBox", "TScrollBox", "TBevel", "TShape", "TImage", "TPaintBox",
    "TSplitter", "TStaticText", "TPageControl", "TTabSheet", "TTabControl", "TStatusBar", "TToolBar", "TToolButton",
    "TProgressBar", "TTrackBar", "TUpDown", "TDateTimePicker", "TMonthCalendar", "TTreeView", "TListView",
    "TStringGrid", "TDrawGrid", "THeaderControl", "TTimer", "TImageList", "TActionList", "TAction",
    // data-aware controls
    "TDBGrid", "TDBEdit", "TDBText", "TDBMemo", "TDBCheckBox", "TDBComboBox", "TDBListBox", "TDBLookupComboBox",
    "TDBLookupListBox", "TDBRadioGroup", "TDBNavigator", "TDBImage", "TDBRichEdit", "TDBCtrlGrid",
    // menus
    "TMenu", "TMainMenu", "TPopupMenu", "TMenuItem",
    // dialogs
    "TCommonDialog", "TOpenDialog", "TSaveDialog", "TOpenPictureDialog", "TSavePictureDialog", "TColorDialog",
    "TFontDialog", "TPrintDialog", "TPrinterSetupDialog", "TFindDialog", "TReplaceDialog",
    // charts
    "TChart", "TDBChart", "TChartSeries", "TLineSeries", "TBarSeries", "THorizBarSeries", "TAreaSeries", "TPointSeries",
    "TPieSeries", "TFastLineSeries"};

}  // namespace

void RaiseIBClient(std::string message) { throw script::ScriptError(std::move(message), "EIBClientError"); }
void RaiseDatabase(std::string message) { throw script::ScriptError(std::move(message), "EDatabaseError"); }
void RaiseInterBase(std::string message, int sql_code, int gds_code) {
    throw script::ScriptError(std::move(message), "EIBInterBaseError",
                              {{"SQLCode", Variant(int32_t(sql_code))}, {"IBErrorCode", Variant(int32_t(gds_code))}});
}
void RaiseGraphic(std::string message) { throw script::ScriptError(std::move(message), "EInvalidGraphic"); }

std::string MapFileName(std::string_view name) { return script::MapFileName(name); }

void SetFileNameMapper(FileNameMapper mapper) { script::SetFileNameMapper(std::move(mapper)); }

void RegisterScreenOnlyClasses(script::Engine& engine) {
    for (const char* name : kScreenOnlyClasses)
        engine.AddUnavailableClass(name, std::string("Klasa \""_w) + name +
                                             std::string("\" nie jest dostępna w usłudze: usługa nie ma ekranu "
                                                         "(formularzy, kontrolek, okien dialogowych, menu ani "
                                                         "wykresów)."_w));
}

void AddStandardClassesModule() {
    script::AddRegistrationModule(kStandardClassesModule,
                                  [](script::Engine& e) { return std::make_unique<Session>(e); });
}

void SetDatabaseHost(script::Engine& engine, DatabaseHost host) {
    auto* session = dynamic_cast<Session*>(engine.Module(kStandardClassesModule));
    if (!session) return;
    session->host = std::move(host);
    session->has_host = true;
}

}  // namespace orvix::scriptclasses
