// TDataSource, the non-visual link of a master/detail pair: a TIBQuery or TIBDataSet whose
// DataSource names a master takes the parameters it was not given from the master's current row,
// and is opened again on the new row whenever the master moves, as IBX's data link does.
#include <memory>
#include <string>

#include "platform/scriptclasses/DatabaseCore.h"

namespace orvix::scriptclasses {

namespace {

struct DataSourceData {
    Value dataset;
    bool enabled = true;
    bool auto_edit = true;
    std::string component_name;
};

// The master a dataset's DataSource leads to while the link is enabled; null for none.
DataSetData* MasterOf(Engine& e, const DataSetData& ds) {
    auto* source = LiveNative<DataSourceData>(e, ds.data_source, "TDataSource");
    if (!source || !source->enabled) return nullptr;
    return LiveNative<DataSetData>(e, source->dataset, "TDataSet");
}

}  // namespace

void ParamsFromMaster(Engine& e, DataSetData& ds) {
    DataSetData* master = MasterOf(e, ds);
    if (!master || ds.kind == DataSetKind::Table) return;
    // A TIBQuery takes every parameter the script did not give, and the master must have a field of
    // its name; a TIBDataSet takes those the master has.
    const bool query = ds.kind == DataSetKind::Query;
    ReadyParams(e, ds);
    for (ParamSlot& p : ds.params) {
        if (query && p.bound) continue;
        const int index = master->open ? FieldIndex(*master, p.name) : -1;
        if (index < 0) {
            if (!query) continue;
            RaiseDataSet(*master, "Field '" + p.name + "' not found");
        }
        const Variant* value = CurrentValue(*master, static_cast<size_t>(index));
        p.value = IbxParamValue(ds, p.name, value ? *value : Variant::Null());
        p.data_type = FieldType(master->columns[static_cast<size_t>(index)]);
    }
}

void RefreshDetails(Engine& e, DataSetData& master, const char* event) {
    const std::string_view moved = event;
    if (moved != "AfterScroll" && moved != "AfterPost" && !(moved == "AfterOpen" && IsEmpty(master))) return;
    for (const std::shared_ptr<DataSetData>& detail : SessionOf(e).LiveDataSets()) {
        if (detail.get() == &master || !detail->open || detail->relinking || MasterOf(e, *detail) != &master) continue;
        detail->relinking = true;
        try {
            CloseDataSet(e, *detail);
            OpenCursor(e, *detail);
        } catch (...) {
            detail->relinking = false;
            throw;
        }
        detail->relinking = false;
    }
}

void RegisterDataSourceClass(Engine& e) {
    auto source = e.AddClass("TDataSource", "TComponent");
    source.AfterConstruction(
        [](Engine& e2, const Value& instance) { e2.SetNative(instance, std::make_shared<DataSourceData>()); });
    RegisterComponentName<DataSourceData>(source);
    source.Property("DataSet", "TDataSet", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                        DataSourceData& d = Instance<DataSourceData>(e2, v, c);
                        return e2.Native(d.dataset) ? ObjectVariant(d.dataset) : Variant(int32_t(0));
                    }),
                    S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                        Instance<DataSourceData>(e2, v, c).dataset = ObjectArg(x);
                    }));
    // A link enabled again reads its details again on the master's row, as the data link's
    // ActiveChanged does.
    source.Property("Enabled", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                        return Instance<DataSourceData>(e2, v, c).enabled;
                    }),
                    S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                        DataSourceData& d = Instance<DataSourceData>(e2, v, c);
                        const bool was = d.enabled;
                        d.enabled = x.AsBoolean();
                        auto* master = LiveNative<DataSetData>(e2, d.dataset, "TDataSet");
                        if (d.enabled && !was && master && master->open) RefreshDetails(e2, *master, "AfterScroll");
                    }));
    source.Property("AutoEdit", "Boolean", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                        return Instance<DataSourceData>(e2, v, c).auto_edit;
                    }),
                    S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                        Instance<DataSourceData>(e2, v, c).auto_edit = x.AsBoolean();
                    }));
    source.Property("State", "TDataSetState", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                        DataSourceData& d = Instance<DataSourceData>(e2, v, c);
                        auto* ds = LiveNative<DataSetData>(e2, d.dataset, "TDataSet");
                        return ds && d.enabled ? StateOf(*ds) : static_cast<int32_t>(DsState::Inactive);
                    }));

    // The detail's side: DataSource of IBX's queries and datasets.
    for (const char* cls : {"TIBQuery", "TIBDataSet"})
        ClassBuilder(e, *e.FindClass(cls))
            .Property("DataSource", "TDataSource", G([](Engine& e2, const Value& v, const ClassInfo& c) {
                          DataSetData& ds = DataSetOf(e2, v, c);
                          return e2.Native(ds.data_source) ? ObjectVariant(ds.data_source) : Variant(int32_t(0));
                      }),
                      S([](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                          DataSetData& ds = DataSetOf(e2, v, c);
                          const Value source = ObjectArg(x);
                          // A master that is this dataset, or whose own masters lead back to it.
                          const Value previous = ds.data_source;
                          ds.data_source = source;
                          int depth = 0;
                          for (DataSetData* m = MasterOf(e2, ds); m; m = MasterOf(e2, *m))
                              if (m == &ds || ++depth > 1000) {
                                  ds.data_source = previous;
                                  RaiseDatabase("Circular datalinks are not allowed");
                              }
                      }));
}

}  // namespace orvix::scriptclasses
