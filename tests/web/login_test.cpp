// The login query: the sealed challenge goes out once, the web application polls
// with "&continue" until the device answers or the polls run out.
#include <gtest/gtest.h>

#include "config/cipher.h"
#include "config/cry_upload.h"
#include "web/api_fixture.h"

namespace korvan::test {
namespace {

constexpr const char* kLogin = "/tuning/device?id=-1&cmd=12&pass=123456";
constexpr const char* kPoll = "/tuning/device?id=-1&cmd=12&pass=123456&continue";

TEST_F(ApiTest, LoginQueuesOneSealedChallengeThenPollsUntilTheTwelfthPoll) {
    device_answers();
    EXPECT_EQ(get(kLogin), kContinue);
    const std::vector<std::string> frames = queued_frames();
    ASSERT_EQ(frames.size(), 1u);
    // "~0023B", 0x82 0x00 and the 16 sealed bytes (escaped where needed), end byte.
    EXPECT_EQ(frames[0].rfind("~0023B\x82", 0), 0u);
    EXPECT_EQ(frames[0].back(), '\x7F');
    for (int poll = 1; poll <= 11; ++poll) {
        EXPECT_EQ(get(kPoll), kContinue) << poll;
    }
    EXPECT_EQ(get(kPoll), kError);
    EXPECT_TRUE(queued_frames().empty());
}

TEST_F(ApiTest, LoginAnswersOkOnceTheDeviceAccepted) {
    device_answers();
    EXPECT_EQ(get(kLogin), kContinue);
    device.logged_in = true;
    EXPECT_EQ(get(kPoll), kOk);
    EXPECT_FALSE(command_queue.login_sent);
    EXPECT_EQ(command_queue.login_polls, 0);
}

TEST_F(ApiTest, LoginAnswersErrorWhenTheDeviceRefused) {
    device_answers();
    EXPECT_EQ(get(kLogin), kContinue);
    command_queue.login_refused = true;
    EXPECT_EQ(get(kPoll), kError);
}

TEST_F(ApiTest, EmptyPasswordQueuesNothing) {
    device_answers();
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=12&pass="), kError);
    EXPECT_TRUE(queued_frames().empty());
}

// A ".cry" upload waiting for its password: the login query opens the file.
TEST_F(ApiTest, PasswordOfAnUploadedEncryptedFileOpensIt) {
    CipherKey key{};
    ASSERT_TRUE(file_key("secret", key));
    const std::string text = "header\r\nzona1-1\r\n";
    std::vector<std::uint8_t> payload(text.begin(), text.end());
    std::vector<std::uint8_t> filler(8 - (payload.size() + 3) % 8, 0x55);
    if (filler.size() == 8) {
        filler.clear();
    }
    cry_upload = seal_container(filler, payload, key, product_data.cipher_table);
    ASSERT_FALSE(cry_upload.empty());
    device.sd.status = status_encrypted_config;

    EXPECT_EQ(get("/tuning/device?id=-1&cmd=12&pass=wrong"), kError);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=12&pass=&continue"), kError);
    EXPECT_EQ(get("/tuning/device?id=-1&cmd=12&pass=secret&continue"), kOk);
    EXPECT_EQ(device.sd.status, status_no_port);
    EXPECT_NE(get("/tuning/device?id=-1&configstate=zona1").find("zona1"), std::string::npos);
    EXPECT_TRUE(queued_frames().empty());
}

}  // namespace
}  // namespace korvan::test
