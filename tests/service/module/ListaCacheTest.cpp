#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/rtl/Exception.h"
#include "service/module/ListaCache.h"

namespace orvix {
namespace {

TStringList Known(std::initializer_list<std::pair<const char*, int>> items) {
    TStringList list;
    for (const auto& [id, flags] : items) list.AddObject(id, flags);
    return list;
}

TEST(ListaCache, PutGetAndLoaded) {
    TListaCache cache;
    EXPECT_EQ(cache.Get(5, "uid-1"), 0);  // unknown mailbox
    EXPECT_FALSE(cache.Loaded(5));
    try {
        cache.Put(5, "uid-1", 1);
        ADD_FAILURE() << "Put without a list must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "TListaCache.Put - brak listy UIDL dla poczty o ID: 5");
    }

    cache.PutList(5, Known({}));
    EXPECT_FALSE(cache.Loaded(5));  // a list without ids is not loaded
    cache.Put(5, "uid-1", 1);
    cache.Put(5, "uid-1", 2);
    EXPECT_EQ(cache.Get(5, "uid-1"), 3);
    EXPECT_TRUE(cache.Loaded(5));
    EXPECT_EQ(cache.Get(5, "UID-1"), 0);  // ids compare exactly
    EXPECT_EQ(cache.Get(5, "uid-2"), 0);
    EXPECT_EQ(cache.Get(6, "uid-1"), 0);

    cache.PutList(6, Known({{"a", 4}, {"b", 0}}));
    EXPECT_TRUE(cache.Loaded(6));
    EXPECT_EQ(cache.Get(6, "a"), 4);
    // A second list for a mailbox replaces the first.
    cache.PutList(5, Known({{"x", 8}}));
    EXPECT_EQ(cache.Get(5, "uid-1"), 0);
    EXPECT_EQ(cache.Get(5, "x"), 8);

    cache.Clear();
    EXPECT_FALSE(cache.Loaded(6));
    EXPECT_EQ(cache.Get(6, "a"), 0);
}

TEST(ListaCache, WorkersShareItSafely) {
    TListaCache cache;
    cache.PutList(1, Known({}));
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&cache, t] {
            for (int i = 0; i < 500; ++i) {
                cache.Put(1, "m" + std::to_string(i), 1 << t);
                (void)cache.Get(1, "m" + std::to_string(i));
                (void)cache.Loaded(1);
            }
        });
    for (auto& w : workers) w.join();
    for (int i = 0; i < 500; ++i) ASSERT_EQ(cache.Get(1, "m" + std::to_string(i)), 15);
}

}  // namespace
}  // namespace orvix
