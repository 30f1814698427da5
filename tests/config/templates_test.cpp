/*
 * Loads every .ini template in the shipped devs folder using the shipped product data. Each
 * template must name its own file stem in td and queue more than ten writes. It is then saved,
 * reloaded and saved again. SetUp must load the product data first, since loading templates
 * depends on it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/config_loader.h"
#include "config/config_test_support.h"
#include "config/config_writer.h"
#include "config/product_data.h"
#include "core/files.h"

namespace korvan {
namespace {

// The shipped templates load with the shipped product data, name their own
// type, and survive a save and a reload.
class ShippedTemplates : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(load_product_data(std::string(KORVAN_SOURCE_DIR) + "/data"));
    }

  private:
    test::ProductDataGuard guard_;
};

TEST_F(ShippedTemplates, EveryTemplateLoadsUnderItsOwnType) {
    int count = 0;
    for (const auto& file :
         std::filesystem::directory_iterator(std::string(KORVAN_SOURCE_DIR) + "/devs")) {
        if (file.path().extension() != ".ini") {
            continue;
        }
        ++count;
        std::string text;
        ASSERT_TRUE(read_whole_file(file.path().string(), text));
        ConfigModel model;
        std::string modem;
        load_config_text(model, modem, text, false);
        const std::string type = file.path().stem().string();
        EXPECT_EQ(find_entry(model, "td").value, type);
        EXPECT_GT(model.waiting_to_write_cfg.size(), 10u) << type;

        const std::string saved = write_config_text(model, modem, false);
        ConfigModel reloaded;
        load_config_text(reloaded, modem, saved, false);
        // Compares the second save with the first, not with the template text, so only a stable
        // save format is required.
        EXPECT_EQ(write_config_text(reloaded, modem, false), saved) << type;
    }
    // Requiring at least five templates means an empty or misplaced folder cannot pass.
    EXPECT_GE(count, 5);
}

}  // namespace
}  // namespace korvan
