/*
 * Checks that a message keeps its own copies of text and data, and that data is read by ranges
 * that count from 1 and include both ends.
 */
#include <string>

#include "platform/mesh_data_fixture.h"

namespace tessiva::test {
namespace {

using Message = MeshDataTest;

TEST_F(Message, CopiesItsTextAndDataAndChecksRanges) {
  std::string text = "Missing edge\n";
  tessiva_message_t* message = tessiva_message_new(context_, -7, text.c_str(), nullptr);
  text.assign(100, 'x');
  // The temporary array is gone after this statement, so the later reads need a copy.
  ASSERT_EQ(tessiva_message_set_integer_data(message, Ids{4, 5, 6}.data(), 3), 0);
  ASSERT_EQ(tessiva_message_set_real_data(message, nullptr, 0), 0);
  EXPECT_EQ(tessiva_message_set_integer_data(message, nullptr, 1), -1);

  EXPECT_EQ(read(tessiva_message_get_number, message), -7);
  EXPECT_STREQ(read<const char*>(tessiva_message_get_description, message), "Missing edge\n");
  EXPECT_STREQ(read<const char*>(tessiva_message_get_label, message), "");
  EXPECT_EQ(read(tessiva_message_get_integer_data_count, message), 3);
  EXPECT_EQ(read(tessiva_message_get_real_data_count, message), 0);

  Ids values(2);
  EXPECT_EQ(tessiva_message_get_integer_data(message, 2, 3, values.data()), 0);
  EXPECT_EQ(values, (Ids{5, 6}));
  // The range 1 to 0 is empty and valid, even without data or a buffer.
  EXPECT_EQ(tessiva_message_get_real_data(message, 1, 0, nullptr), 0);
  // Below the first entry, past the last, and reversed by more than an empty range.
  for (auto [first, last] : {std::pair{0, 1}, {3, 4}, {3, 1}}) {
    EXPECT_EQ(tessiva_message_get_integer_data(message, first, last, values.data()), -1) << first << ".." << last;
  }
  tessiva_message_delete(message);
}

}  // namespace
}  // namespace tessiva::test
