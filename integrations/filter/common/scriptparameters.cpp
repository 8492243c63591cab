/*
 * Converts the parameters block in gParams to and from the host's action descriptor. Both
 * directions go through forEachString, which pairs each text field with its key and default, so
 * reading and writing cannot drift apart. Once a descriptor is in use, gParams must be locked.
 * Reading tolerates failing keys, while writing stops at the first error.
 */
#include "scriptparameters.h"

#include "pluginstate.h"

#include <cstring>

namespace filterplugin {

namespace {

using filterchannel::FilterParameters;

struct StringKey {
    DescriptorKeyID key;
    char *field;
    std::size_t size;
    const char *defaultValue;
};

/// The six texts, in the order in which they are read and written (between the version and
/// the manual flag).
template <typename F> SPErr forEachString(FilterParameters &p, F f) {
    const StringKey keys[] = {
        {key_denoise, p.m_denoise, sizeof p.m_denoise, "{}"},
        {key_sharpen, p.m_sharpen, sizeof p.m_sharpen, "{}"},
        {key_enhance, p.m_enhance, sizeof p.m_enhance, "{}"},
        {key_faceRecovery, p.m_faceRecovery, sizeof p.m_faceRecovery, "{}"},
        {key_subjectSettings, p.m_subjectSettings, sizeof p.m_subjectSettings, "{}"},
        {key_maskStrokes, p.m_maskStrokes, sizeof p.m_maskStrokes, "[]"},
    };
    // The fields point straight into p, so f reads or overwrites the block itself; the first
    // non-zero code ends the loop.
    for (const StringKey &k : keys) {
        if (const SPErr err = f(k))
            return err;
    }
    return kSPNoError;
}

} // namespace

SPErr readIntParameter(PIActionDescriptor descriptor, DescriptorKeyID key, std::int32_t *field,
                       std::int32_t defaultValue) {
    HostBoolean hasKey = false;
    if (const SPErr err = psActionDescriptor->HasKey(descriptor, key, &hasKey))
        return err;
    if (!hasKey) {
        *field = defaultValue;
        return kSPNoError;
    }
    // Read into a local first, so a failing GetInteger leaves the field untouched.
    std::int32_t value = 0;
    if (const SPErr err = psActionDescriptor->GetInteger(descriptor, key, &value))
        return err;
    *field = value;
    return kSPNoError;
}

SPErr readStringParameter(PIActionDescriptor descriptor, DescriptorKeyID key, char *field,
                          const char *defaultValue, std::size_t fieldSize) {
    // Clears the old text before anything can fail: after a HasKey error the field is empty and
    // does not keep its former value.
    std::memset(field, 0, fieldSize);
    HostBoolean hasKey = false;
    if (const SPErr err = psActionDescriptor->HasKey(descriptor, key, &hasKey))
        return err;
    if (!hasKey) {
        std::strncpy(field, defaultValue, fieldSize - 1);
        return kSPNoError;
    }
    // For a 1024-byte field the host is allowed 1023 bytes. The last byte is set again after the
    // call, whatever its outcome.
    const SPErr err = psActionDescriptor->GetString(descriptor, key, field, std::uint32_t(fieldSize - 1));
    field[fieldSize - 1] = '\0';
    return err;
}

// Without descriptor parameters the caller's flag stays as it was. With them but without a
// descriptor, only the flag is set and the block keeps its present values.
SPErr ReadScriptParameters(bool *displayDialog) {
    PIDescriptorParameters *dp = gFilterRecord->descriptorParameters;
    if (!dp)
        return kSPNoError;
    *displayDialog = dp->playInfo == plugInDialogDisplay;
    if (!dp->descriptor || !psActionDescriptor)
        return kSPNoError;
    PIActionDescriptor descriptor = nullptr;
    if (const SPErr err = psActionDescriptor->HandleToDescriptor(dp->descriptor, &descriptor))
        return err;
    FilterParameters &p = *gParams;
    // A failing key leaves its field as it stands and reading goes on.
    readIntParameter(descriptor, key_version, &p.m_version, 1);
    // The lambda drops the error and returns kSPNoError, so one bad key does not keep the later
    // ones from being read.
    forEachString(p, [&](const StringKey &k) {
        readStringParameter(descriptor, k.key, k.field, k.defaultValue, k.size);
        return kSPNoError;
    });
    readIntParameter(descriptor, key_manual, &p.m_manual, 0);
    psActionDescriptor->Free(descriptor);
    return kSPNoError;
}

SPErr WriteScriptParameters() {
    if (!psActionDescriptor)
        return kSPNoError;
    PIActionDescriptor descriptor = nullptr;
    if (const SPErr err = psActionDescriptor->Make(&descriptor))
        return err;
    FilterParameters &p = *gParams;
    // Every exit after a successful Make goes through here, so the descriptor is freed once on
    // success and on failure alike.
    const auto finish = [&](SPErr err) {
        psActionDescriptor->Free(descriptor);
        return err;
    };
    if (const SPErr err = psActionDescriptor->PutInteger(descriptor, key_version, p.m_version))
        return finish(err);
    if (const SPErr err = forEachString(
            p, [&](const StringKey &k) { return psActionDescriptor->PutString(descriptor, k.key, k.field); }))
        return finish(err);
    if (const SPErr err = psActionDescriptor->PutInteger(descriptor, key_manual, p.m_manual))
        return finish(err);
    PIDescriptorParameters *dp = gFilterRecord->descriptorParameters;
    if (!dp)
        return finish(kSPNoError);
    // The old recording is disposed of first, as AsHandle is about to put a new handle in the same
    // place.
    if (dp->descriptor && gFilterRecord->handleProcs) {
        gFilterRecord->handleProcs->disposeHandle(dp->descriptor);
        dp->descriptor = nullptr;
    }
    // AsHandle is evaluated as the argument, hence before finish frees the descriptor it converts.
    return finish(psActionDescriptor->AsHandle(descriptor, &dp->descriptor));
}

SPErr ReadRegistryParameters() {
    return kSPNoError;
}

SPErr WriteRegistryParameters() {
    return kSPNoError;
}

} // namespace filterplugin
