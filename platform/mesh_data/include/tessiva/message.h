/* A message: a number (0 information, negative error, positive warning or progress), a text, the label of the module
   that sends it, and lists of integers and reals. */
#ifndef TESSIVA_MESSAGE_H
#define TESSIVA_MESSAGE_H

#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the two texts; null counts as empty. The message is not attached to the context, so any number of threads may
   make messages at once. */
TESSIVA_API tessiva_message_t* tessiva_message_new(tessiva_context_t* context, int number, const char* description,
                                                   const char* label);
TESSIVA_API void tessiva_message_delete(tessiva_message_t* message);

/* Replace a list by a copy of the values, which may be null when count is 0. */
TESSIVA_API int tessiva_message_set_integer_data(tessiva_message_t* message, const int* values, int count);
TESSIVA_API int tessiva_message_set_real_data(tessiva_message_t* message, const double* values, int count);

TESSIVA_API int tessiva_message_get_number(const tessiva_message_t* message, int* number);

/* The texts are never null and live as long as the message. */
TESSIVA_API int tessiva_message_get_description(const tessiva_message_t* message, const char** description);
TESSIVA_API int tessiva_message_get_label(const tessiva_message_t* message, const char** label);

TESSIVA_API int tessiva_message_get_integer_data_count(const tessiva_message_t* message, int* count);
TESSIVA_API int tessiva_message_get_real_data_count(const tessiva_message_t* message, int* count);

/* Copy entries first..last, counted from 1, to values[0] onwards. An empty range, such as 1..0, succeeds. */
TESSIVA_API int tessiva_message_get_integer_data(const tessiva_message_t* message, int first, int last, int* values);
TESSIVA_API int tessiva_message_get_real_data(const tessiva_message_t* message, int first, int last, double* values);

#ifdef __cplusplus
}
#endif

#endif
