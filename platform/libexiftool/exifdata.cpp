/*
 * Builds, reads and frees the value trees that pass between callers and the Perl side, through a
 * plain C interface. The create functions hand out a value the caller owns; appending it to a list
 * passes that ownership on, and destroying a value frees all it contains. The readers check the
 * type first and answer a null or mismatched value with a neutral result. What they return points
 * into the tree and lasts no longer than the value it came from.
 */
#include "exifdata_p.h"

// Replacing keeps the entry's place, so the order of keys is that of their first insertion.
void ExifData::insert(std::string key, std::unique_ptr<ExifData> value) {
    const auto found = index.find(key);
    if (found != index.end()) {
        entries[found->second].second = std::move(value);
        return;
    }
    // The size before the append is the position the new entry will get. The key is copied here
    // first because the next line moves it away.
    index.emplace(key, entries.size());
    entries.emplace_back(std::move(key), std::move(value));
}

extern "C" {

ExifData *exifdata_CreateList(void) {
    auto value = std::make_unique<ExifData>();
    value->type = exifdata_TypeList;
    return value.release();
}

ExifData *exifdata_CreateString(const char *utf8) {
    auto value = std::make_unique<ExifData>();
    value->type = exifdata_TypeString;
    // A null text is kept apart from an empty one: both have no bytes, but only the null one reads
    // back as a null pointer.
    value->isNull = !utf8;
    if (utf8)
        value->bytes = utf8;
    return value.release();
}

ExifData *exifdata_CreateNumber(double number) {
    auto value = std::make_unique<ExifData>();
    value->type = exifdata_TypeNumber;
    value->number = number;
    return value.release();
}

ExifData *exifdata_CreateBuffer(const void *bytes, size_t length) {
    auto value = std::make_unique<ExifData>();
    value->type = exifdata_TypeBuffer;
    if (bytes && length)
        value->bytes.assign(static_cast<const char *>(bytes), length);
    return value.release();
}

int exifdata_Append(ExifTool *, ExifData *list, ExifData *value) {
    // Takes ownership before the checks, so the value is freed even when the append is refused.
    // The caller must not use or destroy it after either result.
    std::unique_ptr<ExifData> owned(value);
    if (!list || list->type != exifdata_TypeList || !owned)
        return 0;
    list->items.push_back(std::move(owned));
    return 1;
}

void exifdata_Destroy(ExifTool *, ExifData *value) {
    std::unique_ptr<ExifData> owned(value);
}

int exifdata_Type(const ExifData *value) {
    return value ? value->type : -1;
}

double exifdata_Number(const ExifData *value) {
    return value && value->type == exifdata_TypeNumber ? value->number : 0.0;
}

const char *exifdata_String(const ExifData *value) {
    if (!value || value->type != exifdata_TypeString || value->isNull)
        return nullptr;
    return value->bytes.c_str();
}

const void *exifdata_Buffer(const ExifData *value, size_t *length) {
    const bool isBuffer = value && value->type == exifdata_TypeBuffer;
    // The length is written in every case, 0 for a value that is not a buffer, so the caller never
    // reads a stale one.
    if (length)
        *length = isBuffer ? value->bytes.size() : 0;
    return isBuffer ? value->bytes.data() : nullptr;
}

// Counts items for a list, entries for a hash and bytes, not characters, for text and buffers.
size_t exifdata_Length(const ExifData *value) {
    if (!value)
        return 0;
    switch (value->type) {
    case exifdata_TypeList:
        return value->items.size();
    case exifdata_TypeHash:
        return value->entries.size();
    case exifdata_TypeString:
    case exifdata_TypeBuffer:
        return value->bytes.size();
    default:
        return 0;
    }
}

const ExifData *exifdata_Item(const ExifData *list, size_t index) {
    if (!list || list->type != exifdata_TypeList || index >= list->items.size())
        return nullptr;
    return list->items[index].get();
}

void exifdata_RewindKeys(ExifData *hash) {
    if (hash)
        hash->cursor = 0;
}

// Walks the keys with a cursor kept in the hash itself, so two walks over one hash disturb each
// other. After the last key it returns null until the keys are rewound.
const char *exifdata_NextKey(ExifData *hash) {
    if (!hash || hash->type != exifdata_TypeHash || hash->cursor >= hash->entries.size())
        return nullptr;
    return hash->entries[hash->cursor++].first.c_str();
}

const ExifData *exifdata_Value(const ExifData *hash, const char *key) {
    if (!hash || !key || hash->type != exifdata_TypeHash)
        return nullptr;
    const auto found = hash->index.find(key);
    return found == hash->index.end() ? nullptr : hash->entries[found->second].second.get();
}

} // extern "C"
