#pragma once

#include <stddef.h>

/*
 * A plain function interface to Image::ExifTool, run in an embedded Perl interpreter.
 *
 * Every handle owns an interpreter of its own, so handles used on different threads work at
 * the same time; one handle must be used by one thread at a time. Each call makes the
 * handle's interpreter current on the calling thread before it runs. Paths, tag names and
 * values are handed to Perl as data, never as Perl source text.
 *
 * Values (exifdata) are plain copies held outside Perl: a number, a string (UTF-8 bytes, or
 * null), a buffer of bytes, a list or a hash of further values. A value returned by a call,
 * or created with exifdata_Create..., belongs to the caller and is released with
 * exifdata_Destroy; values appended to a list belong to that list; values obtained with
 * exifdata_Item or exifdata_Value belong to their container.
 */

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ExifTool ExifTool;
typedef struct ExifData ExifData;

enum ExifDataType {
    exifdata_TypeNumber = 0,
    exifdata_TypeString = 1,
    exifdata_TypeBuffer = 2,
    exifdata_TypeList = 3,
    exifdata_TypeHash = 4
};

/* A new handle, or null when the interpreter or Image::ExifTool cannot be loaded. */
ExifTool *exiftool_Create(void);
void exiftool_Destroy(ExifTool *et);

/* Image::ExifTool::Options with the list's names and values, alternating. 1 on success. */
int exiftool_Options(ExifTool *et, const ExifData *options);

/* ExtractInfo on the file (UTF-8 path); options, when not empty, alternate names and values.
 * Returns 0 on failure (the file could not be read or recognised), else 1. */
int exiftool_ExtractInfo(ExifTool *et, const char *path, const ExifData *options);

/* GetInfo: a hash of the last extraction's values by tag key; tags (a list of tag names)
 * narrows it, null gives every tag. Null when the handle is null. */
ExifData *exiftool_GetInfo(ExifTool *et, const ExifData *tags);

/* GetTagList: the keys of an information hash in the order the file holds them. */
ExifData *exiftool_GetTagList(ExifTool *et, const ExifData *info);

/* GetTagName: a string value, the tag name of a key ("Orientation (1)" -> "Orientation"). */
ExifData *exiftool_GetTagName(ExifTool *et, const char *tag);

/* GetGroup: a string value, the group of the key's tag in the family ("0", "1", ...). */
ExifData *exiftool_GetGroup(ExifTool *et, const char *tag, const char *family);

/* SetNewValuesFromFile: the source's tags named by the list become pending new values.
 * Returns 0 when the source could not be read, else 1. */
int exiftool_SetNewValuesFromFile(ExifTool *et, const char *path, const ExifData *tags);

/* SetNewValue: the value becomes a pending new value of the tag (a null value deletes the
 * tag); options alternate names and values ("Protected", 1). A null tag clears every pending
 * new value. Returns the number of tags set. */
int exiftool_SetNewValue(ExifTool *et, const char *tag, const ExifData *value, const ExifData *options);

/* WriteInfo: writes the pending new values into the file in place. 1 written, 2 written
 * without changes, 0 failed (GetInfo of the tag "Error" then holds the reason). The pending
 * values stay set, as Image::ExifTool keeps them. */
int exiftool_WriteInfo(ExifTool *et, const char *path);

ExifData *exifdata_CreateList(void);
ExifData *exifdata_CreateString(const char *utf8);
ExifData *exifdata_CreateNumber(double number);
ExifData *exifdata_CreateBuffer(const void *bytes, size_t length);
/* The list takes the value; returns 0 when list is not a list (the value is then released). */
int exifdata_Append(ExifTool *et, ExifData *list, ExifData *value);
void exifdata_Destroy(ExifTool *et, ExifData *value);

/* The kind of the value (ExifDataType), -1 for null. */
int exifdata_Type(const ExifData *value);
double exifdata_Number(const ExifData *value);
/* The string's UTF-8 text, null for an undefined value or for another kind. */
const char *exifdata_String(const ExifData *value);
const void *exifdata_Buffer(const ExifData *value, size_t *length);
/* Items of a list or hash, bytes of a string or buffer. */
size_t exifdata_Length(const ExifData *value);
const ExifData *exifdata_Item(const ExifData *list, size_t index);
void exifdata_RewindKeys(ExifData *hash);
/* The next key of the hash (UTF-8), null at the end. */
const char *exifdata_NextKey(ExifData *hash);
const ExifData *exifdata_Value(const ExifData *hash, const char *key);

#ifdef __cplusplus
}
#endif
