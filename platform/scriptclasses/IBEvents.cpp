// IBX's TIBEvents for scripts: the database events (POST_EVENT) a script registers for on its own
// connection. The layer's event thread only queues an alert; the script's OnEventAlert handler runs
// on the script's own thread while the script waits (Sleep, ProcessMessages), as IBX's alerts reach
// a program through its message loop. The handler gets the event's name and how often it was posted
// since the last alert, and may set CancelAlerts to unregister.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/Events.h"
#include "platform/rtl/SysUtils.h"
#include "platform/scriptclasses/ClassSupport.h"
#include "platform/service/EventLog.h"

namespace orvix::scriptclasses {

using script::Call;
using script::ClassInfo;
using script::Engine;
using script::Value;

namespace {

constexpr const char* kEventsClass = "TIBEvents";
// Longest event name the server takes (IBX's limit, its terminator aside).
constexpr size_t kMaxEventName = 63;

}  // namespace

struct EventsData {
    struct Alert {
        std::string name;
        unsigned count = 0;
    };
    // What the event thread hands the script's thread.
    struct AlertQueue {
        std::mutex mutex;
        std::deque<Alert> alerts;
    };

    EventsData() { names.list->SetSorted(true); }  // IBX keeps its Events sorted, without duplicates
    Value self;
    Value database;
    OwnedStrings names;
    bool auto_register = false;
    std::string component_name;
    std::unique_ptr<db::Events> events;
    std::shared_ptr<AlertQueue> queue = std::make_shared<AlertQueue>();

    bool Registered() const { return events && events->Registered(); }
};

namespace {

void Unregister(EventsData& ev) {
    if (ev.events) ev.events->UnregisterEvents();
    ev.events.reset();
    std::lock_guard lock(ev.queue->mutex);
    ev.queue->alerts.clear();
}

void Register(Engine& e, EventsData& ev) {
    if (e.Native(ev.database) == nullptr) RaiseIBClient("Database name is missing");
    db::Database* connection = ConnectionOf(e, ev.database);
    if (!connection) RaiseIBClient("Cannot perform operation -- DB is not open");
    if (ev.Registered()) RaiseIBClient("Events already registered");
    std::vector<std::string> names;
    for (int i = 0; i < ev.names.list->Count(); ++i) {
        const std::string& name = ev.names.list->Get(i);
        if (name.empty() || name.size() > kMaxEventName) RaiseIBClient("Invalid Event");
        names.push_back(name);
    }
    if (names.empty()) return;  // nothing to wait for: not registered, as IBX leaves it
    auto events = std::make_unique<db::Events>(*connection);
    events->SetNames(std::move(names));
    events->SetCallback([queue = ev.queue](const std::string& name, unsigned count) {
        std::lock_guard lock(queue->mutex);
        queue->alerts.push_back({name, count});
    });
    Guard([&] {
        events->RegisterEvents();
        return 0;
    });
    ev.events = std::move(events);
}

Session* SessionIn(Engine& e) { return static_cast<Session*>(e.Module(kStandardClassesModule)); }

std::vector<std::shared_ptr<EventsData>> LiveEvents(Session& session) {
    std::vector<std::shared_ptr<EventsData>> live;
    std::erase_if(session.events, [](const std::weak_ptr<EventsData>& w) { return w.expired(); });
    for (const auto& w : session.events)
        if (auto ev = w.lock()) live.push_back(std::move(ev));
    return live;
}

}  // namespace

void AutoRegisterEvents(Engine& engine, const db::Database& connection) {
    Session* session = SessionIn(engine);
    if (!session) return;
    for (const auto& ev : LiveEvents(*session))
        if (ev->auto_register && !ev->Registered() && ConnectionOf(engine, ev->database) == &connection)
            Register(engine, *ev);
}

void DeliverDatabaseEvents(Engine& engine) {
    Session* session = SessionIn(engine);
    if (!session) return;
    for (const auto& ev : LiveEvents(*session)) {
        std::deque<EventsData::Alert> alerts;
        {
            std::lock_guard lock(ev->queue->mutex);
            alerts.swap(ev->queue->alerts);
        }
        while (!alerts.empty()) {
            // The handler may have unregistered or freed the object meanwhile.
            if (!engine.Native(ev->self) || !ev->Registered()) break;
            const EventsData::Alert alert = std::move(alerts.front());
            alerts.pop_front();
            std::vector<Variant> args{ObjectVariant(ev->self), Variant(alert.name),
                                      Variant(static_cast<int32_t>(alert.count)), Variant(false)};
            try {
                if (!engine.FireEvent(ev->self, "OnEventAlert", args)) continue;
            } catch (...) {
                // The handler's exception goes on to the script; the alerts after it wait for the next wait.
                std::lock_guard lock(ev->queue->mutex);
                ev->queue->alerts.insert(ev->queue->alerts.begin(), alerts.begin(), alerts.end());
                throw;
            }
            if (args[3].AsBoolean() && engine.Native(ev->self)) Unregister(*ev);
        }
    }
}

void RegisterEventsClass(Engine& e, Session& session) {
    auto events = e.AddClass(kEventsClass, "TComponent");
    events.AfterConstruction([&session](Engine& engine, const Value& instance) {
        auto ev = std::make_shared<EventsData>();
        ev->self = instance;
        // As IBX's: a change of the list while registered registers the changed list at once, or
        // a name added later would never be heard.
        ev->names.list->SetOnChange([&engine, weak = std::weak_ptr<EventsData>(ev)] {
            const std::shared_ptr<EventsData> live = weak.lock();
            if (!live || !live->Registered()) return;
            Unregister(*live);
            Register(engine, *live);
        });
        session.events.push_back(ev);
        engine.SetNative(instance, ev);
    });
    events.BeforeFree([](Engine& engine, const Value& instance) {
        auto* ev = static_cast<EventsData*>(engine.Native(instance));
        if (!ev) return;
        Unregister(*ev);
        ev->names.Release(engine);
    });
    auto of = [](Engine& e2, const Value& v, const ClassInfo& c) -> EventsData& {
        return Instance<EventsData>(e2, v, c);
    };
    events.Property(
        "Database", "TIBDatabase", G([of](Engine& e2, const Value& v, const ClassInfo& c) {
            EventsData& ev = of(e2, v, c);
            return ObjectVariant(e2.Native(ev.database, e2.FindClass("TIBDatabase")) ? ev.database : Value());
        }),
        S([of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
            EventsData& ev = of(e2, v, c);
            const Value object = ObjectArg(x);
            if (object.obj() != 0 && !e2.Native(object, e2.FindClass("TIBDatabase")))
                RaiseIBClient("Database not assigned");
            // As IBX: registered on the old connection, registered again on the new one.
            const bool was_registered = ev.Registered();
            Unregister(ev);
            ev.database = object;
            if (was_registered) Register(e2, ev);
        }));
    events.Property("Events", "TStrings", G([of](Engine& e2, const Value& v, const ClassInfo& c) {
                        return ObjectVariant(of(e2, v, c).names.Object(e2));
                    }));
    events.Property("AutoRegister", "Boolean",
                    G([of](Engine& e2, const Value& v, const ClassInfo& c) { return of(e2, v, c).auto_register; }),
                    S([of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                        EventsData& ev = of(e2, v, c);
                        if (ev.auto_register == x.AsBoolean()) return;
                        ev.auto_register = x.AsBoolean();
                        if (ev.auto_register && !ev.Registered() && ConnectionOf(e2, ev.database)) Register(e2, ev);
                    }));
    events.Property("Registered", "Boolean",
                    G([of](Engine& e2, const Value& v, const ClassInfo& c) { return of(e2, v, c).Registered(); }),
                    S([of](Engine& e2, const Value& v, const ClassInfo& c, const Variant& x) {
                        EventsData& ev = of(e2, v, c);
                        if (x.AsBoolean())
                            Register(e2, ev);
                        else
                            Unregister(ev);
                    }));
    events.Method("procedure RegisterEvents",
                  H([of](Call& c) { Register(c.engine, of(c.engine, c.instance, *c.cls)); }));
    events.Method("procedure UnRegisterEvents", H([of](Call& c) { Unregister(of(c.engine, c.instance, *c.cls)); }));
    events.Event("OnEventAlert",
                 "procedure(Sender: TObject; EventName: String; EventCount: Integer; var CancelAlerts: Boolean)");
    RegisterComponentName<EventsData>(events);
}

}  // namespace orvix::scriptclasses
