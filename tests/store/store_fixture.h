// Test helper: a temporary application data directory with the lookup that points the store at it, and
// a few direct looks into the database file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/database.h"
#include "support/fixed_environment.h"
#include "support/temporary_directory.h"

namespace pelliquart::testing {

class StoreFixture {
  public:
    StoreFixture() : environment_(fixed_environment({{"XDG_DATA_HOME", directory_.path().string()}})) {}

    const EnvironmentLookup& environment() const { return environment_; }
    std::filesystem::path data_directory() const { return directory_.path() / kAppIdentifier; }

    sqlite::Connection connect() {
        auto opened = open_database(environment_);
        EXPECT_TRUE(opened.has_value()) << opened.error();
        return std::move(*opened);
    }

    void execute(const std::string& sql) {
        auto connection = connect();
        auto done = connection.execute_batch(sql);
        ASSERT_TRUE(done.has_value()) << done.error().message;
    }

    // The first column of every row, as text ("NULL" for NULL).
    std::vector<std::string> column(const std::string& sql) {
        auto connection = connect();
        auto statement = connection.prepare(sql);
        EXPECT_TRUE(statement.has_value());
        std::vector<std::string> values;
        while (statement && statement->step().value_or(sqlite::StepResult::Done) == sqlite::StepResult::Row) {
            auto text = statement->column_optional_text(0);
            if (!text) {
                auto number = statement->column_int64(0);
                values.push_back(number ? std::to_string(*number) : "?");
                continue;
            }
            values.push_back(text->value_or("NULL"));
        }
        return values;
    }

  private:
    TemporaryDirectory directory_;
    EnvironmentLookup environment_;
};

}  // namespace pelliquart::testing
