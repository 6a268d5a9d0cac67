#include "core/model/local_storage.hpp"

#include "model_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace tamble::model {
namespace {

using testing::TempDatabase;

// Values written while the storage is open reach the database file itself, not only its log: the
// writes leave that copying to a thread of its own, and a log nobody copied would grow for good.
TEST(LocalStorageTest, values_reach_the_database_file_while_it_is_open) {
    TempDatabase database;
    std::unique_ptr<LocalStorage> storage = database.open();
    const std::string value(1 << 20, 'x');
    for (int key = 0; key < 6; ++key) {
        ASSERT_FALSE(storage->set("key-" + std::to_string(key), value));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::uintmax_t size = 0;
    while ((size = std::filesystem::file_size(database.path())) < 4u << 20 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(size, 4u << 20);
    EXPECT_EQ(storage->get("key-5"), value);
}

// A write that does not wait for the disk is still there after the program stops.
TEST(LocalStorageTest, a_write_left_to_flush_later_survives_closing) {
    TempDatabase database;
    {
        std::unique_ptr<LocalStorage> storage = database.open();
        ASSERT_FALSE(storage->set("kept", "first"));
        ASSERT_FALSE(storage->set("kept", "second", Flush::Later));
        ASSERT_FALSE(storage->set("gone", "value"));
        ASSERT_FALSE(storage->remove("gone", Flush::Later));
    }
    std::unique_ptr<LocalStorage> storage = database.open();
    EXPECT_EQ(storage->get("kept"), "second");
    EXPECT_EQ(storage->get("gone"), std::nullopt);
}

} // namespace
} // namespace tamble::model
