/*
 * Runs Image::ExifTool inside embedded Perl interpreters, one for each handle, behind a C
 * interface. A call takes the process's locale lock shared, makes the handle's interpreter current
 * on the calling thread, turns its arguments into Perl values, runs the Perl code under eval and
 * copies the results out before Perl frees them. Starting and destroying an interpreter take the
 * same lock alone, so they wait for running calls to end. A Perl error or a lack of memory
 * reported as bad_alloc becomes a failure value, so that neither reaches the C caller.
 */
#include "exifdata_p.h"
#include "processlocalelock.h"

#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <vector>

#include <EXTERN.h>
#include <perl.h>

// Defined by Perl itself; it loads the compiled parts of Perl modules.
EXTERN_C void boot_DynaLoader(pTHX_ CV *cv);

// The handle owns one reference to each of the two Perl values, and both must be given back while
// the interpreter is still alive.
struct ExifTool {
    PerlInterpreter *perl = nullptr;
    SV *tool = nullptr;    // reference to the handle's Image::ExifTool object
    SV *scratch = nullptr; // reused to spell numbers the way Perl does
};

namespace {

// Loads Image::ExifTool without any user configuration file, so that the tags and their
// meaning do not depend on files in the user's home, and makes the handle's object.
constexpr char kBootstrap[] = "$Image::ExifTool::configFile = '';\n"
                              "require Image::ExifTool;\n"
                              "$LibExifTool::tool = Image::ExifTool->new;\n"
                              "1;\n";

// Perl's process-wide state is set up once and never torn down: interpreters may still be
// alive on other threads while the process exits, and they rely on it.
std::once_flag g_systemInit;
// Creating and destroying an interpreter touches Perl's process-wide state (its locale among
// it) and fails, ending the process, when another interpreter runs meanwhile: those hold the
// process's locale lock alone. Calls into different interpreters run at once.
using Alone = std::unique_lock<ProcessLocaleLock>;
using Running = std::shared_lock<ProcessLocaleLock>;

// perl_parse calls this while it sets up the interpreter. Without the registration, a script could
// not load a module that has a compiled part.
void xsInit(pTHX) {
    static char file[] = __FILE__;
    newXS("DynaLoader::boot_DynaLoader", boot_DynaLoader, file);
}

void initSystem() {
    std::call_once(g_systemInit, [] {
        // Static storage keeps the argument and environment arrays valid after this call, for as
        // long as Perl may look at them.
        static char arg0[] = "";
        static char *argvStore[] = {arg0, nullptr};
        static char *envStore[] = {nullptr};
        static int argc = 1;
        static char **argv = argvStore;
        static char **env = envStore;
        PERL_SYS_INIT3(&argc, &argv, &env);
    });
}

// Perl keeps the current interpreter per thread, and this thread may last have served another
// handle, so each call sets it anew before touching any Perl value.
PerlInterpreter *makeCurrent(const ExifTool *et) {
    PERL_SET_CONTEXT(et->perl);
    return et->perl;
}

// The caller holds the locale lock alone. The context is set first because the thread may have
// another interpreter current, and cleared last so that it does not point at freed memory.
void destroyInterpreter(PerlInterpreter *perl) {
    PERL_SET_CONTEXT(perl);
    perl_destruct(perl);
    perl_free(perl);
    PERL_SET_CONTEXT(nullptr);
}

/// Calls a method of invocant (or, with a null invocant, the named function) under eval.
/// makeArgs fills a list of new SVs, which the call owns; take sees the results before they
/// are freed. False when Perl died.
template <typename MakeArgs, typename Take>
bool callPerl(pTHX_ SV *invocant, const char *name, I32 context, MakeArgs makeArgs, Take take) {
    // The arguments are made before dSP copies Perl's stack pointer, so nothing done while making
    // them can leave that copy out of date.
    std::vector<SV *> args;
    makeArgs(args);
    dSP;
    // ENTER and SAVETMPS open a scope for temporaries that FREETMPS and LEAVE close again; without
    // it they would pile up with each call.
    ENTER;
    SAVETMPS;
    PUSHMARK(SP);
    if (invocant)
        XPUSHs(invocant);
    // A mortal value is freed by FREETMPS below, which is how the call comes to own its arguments.
    // The invocant is pushed as it is, since the handle keeps it.
    for (SV *arg : args)
        XPUSHs(sv_2mortal(arg));
    // Publishes the local stack pointer, so that Perl sees the arguments pushed above.
    PUTBACK;
    // G_EVAL catches a die, which would otherwise jump out over the C++ frames. The error is left
    // in ERRSV, which is empty after a call that succeeded.
    const I32 count = invocant ? call_method(name, context | G_EVAL) : call_pv(name, context | G_EVAL);
    // Perl may have moved its stack during the call, so the local pointer is fetched again.
    SPAGAIN;
    const bool died = SvTRUE(ERRSV);
    // The results lie on top of the stack with the last one at SP: for a count of 2 the first is
    // at SP - 1. They are valid only inside take, which must copy what it wants to keep.
    if (!died)
        take(SP - count + 1, count);
    SP -= count;
    PUTBACK;
    FREETMPS;
    LEAVE;
    return !died;
}

// Builds a new Perl value, nested ones included, with one reference that passes to the caller.
// Null and undefined values become undef.
SV *toPerl(pTHX_ const ExifData *value) {
    if (!value)
        return newSV(0);
    switch (value->type) {
    case exifdata_TypeNumber:
        return newSVnv(value->number);
    case exifdata_TypeString:
        return value->isNull ? newSV(0) : newSVpvn(value->bytes.data(), value->bytes.size());
    case exifdata_TypeBuffer:
        return newSVpvn(value->bytes.data(), value->bytes.size());
    case exifdata_TypeList: {
        AV *array = newAV();
        for (const auto &item : value->items)
            av_push(array, toPerl(aTHX_ item.get()));
        // The new reference takes over the array's only count; counting it once more would leak
        // the array.
        return newRV_noinc(reinterpret_cast<SV *>(array));
    }
    case exifdata_TypeHash: {
        HV *hash = newHV();
        // The hash takes over the new value, so it is not released here.
        for (const auto &entry : value->entries)
            hv_store(hash, entry.first.data(), I32(entry.first.size()), toPerl(aTHX_ entry.second.get()), 0);
        return newRV_noinc(reinterpret_cast<SV *>(hash));
    }
    default:
        return newSV(0);
    }
}

/// A list's items as arguments: option pairs, tag names.
void appendItems(pTHX_ std::vector<SV *> &args, const ExifData *list) {
    // Anything but a list adds no arguments, so a null list means a call without them.
    if (!list || list->type != exifdata_TypeList)
        return;
    for (const auto &item : list->items)
        args.push_back(toPerl(aTHX_ item.get()));
}

/// True for a text that Perl itself would print for its number ("6", "2.8", "-1"), so that
/// numbers arrive as numbers while texts such as "0230" or a long serial number stay texts.
bool isPlainNumber(pTHX_ ExifTool *et, SV *sv) {
    // A value without a text form is a number just when Perl stores it as one.
    if (!SvPOK(sv))
        return SvNIOK(sv);
    STRLEN length = 0;
    const char *text = SvPV(sv, length);
    if (length == 0 || !looks_like_number(sv))
        return false;
    // Perl spells the number itself for the comparison. "0230" has the value 230 and comes back as
    // "230", three characters against four, so it stays text. "2.8" comes back unchanged and
    // counts as a number.
    sv_setnv(et->scratch, SvNV(sv));
    STRLEN canonicalLength = 0;
    const char *canonical = SvPV(et->scratch, canonicalLength);
    return canonicalLength == length && std::memcmp(canonical, text, length) == 0;
}

// Copies a Perl value and all it holds, so the result stays valid after the temporaries, or even
// the interpreter, are gone. The reference kinds are told apart first, since a reference read as
// text would give its address.
std::unique_ptr<ExifData> fromPerl(pTHX_ ExifTool *et, SV *sv) {
    auto value = std::make_unique<ExifData>();
    if (!sv || !SvOK(sv)) {
        value->type = exifdata_TypeString;
        value->isNull = true;
        return value;
    }
    if (SvROK(sv)) {
        SV *target = SvRV(sv);
        if (SvTYPE(target) == SVt_PVAV) {
            AV *array = reinterpret_cast<AV *>(target);
            value->type = exifdata_TypeList;
            const SSize_t last = av_len(array);
            // av_len gives the last index, -1 for an empty array. A slot that was never filled is
            // fetched as null and becomes a null string, which keeps later items at their
            // positions.
            for (SSize_t i = 0; i <= last; ++i) {
                SV **item = av_fetch(array, i, 0);
                value->items.push_back(fromPerl(aTHX_ et, item ? *item : nullptr));
            }
            return value;
        }
        if (SvTYPE(target) == SVt_PVHV) {
            HV *hash = reinterpret_cast<HV *>(target);
            value->type = exifdata_TypeHash;
            hv_iterinit(hash);
            while (HE *entry = hv_iternext(hash)) {
                STRLEN keyLength = 0;
                const char *key = HePV(entry, keyLength);
                value->insert(std::string(key, keyLength), fromPerl(aTHX_ et, HeVAL(entry)));
            }
            return value;
        }
        // A reference to a reference is followed until something else is reached, so extra levels
        // of reference do not show in the result.
        if (SvROK(target))
            return fromPerl(aTHX_ et, target);
        // Relies on the order of Perl's type numbers, where code, formats and input/output objects
        // come after hashes.
        if (SvTYPE(target) > SVt_PVHV) {
            // Code, formats and handles carry no value (and must not be read as text).
            value->type = exifdata_TypeString;
            value->isNull = true;
            return value;
        }
        // A reference to a scalar is how Image::ExifTool hands out binary data.
        value->type = exifdata_TypeBuffer;
        STRLEN length = 0;
        // A reference to an undefined scalar gives an empty buffer, not a null string; length is
        // still 0 then.
        const char *bytes = SvOK(target) ? SvPV(target, length) : "";
        value->bytes.assign(bytes, length);
        return value;
    }
    if (isPlainNumber(aTHX_ et, sv)) {
        value->type = exifdata_TypeNumber;
        value->number = SvNV(sv);
        return value;
    }
    value->type = exifdata_TypeString;
    STRLEN length = 0;
    const char *text = SvPV(sv, length);
    // The explicit length keeps zero bytes inside the text.
    value->bytes.assign(text, length);
    return value;
}

// No result and an undefined result both count as 0.
int intResult(pTHX_ SV **results, I32 count) {
    return count > 0 && SvOK(results[0]) ? int(SvIV(results[0])) : 0;
}

// Calls the method on the handle's object, or the named function when method is null, and wraps
// the answer as a string value. A null pointer means a missing argument or no memory; if Perl died
// or returned undef, the caller gets a string value marked null instead.
ExifData *stringCall(ExifTool *et, const char *function, const char *method, const char *tag,
                     const char *family) {
    if (!et || !tag)
        return nullptr;
    try {
        // Held until the function returns, so that reading the result is covered as well as the
        // call.
        const Running running(ProcessLocaleLock::instance());
        dTHXa(makeCurrent(et));
        std::unique_ptr<ExifData> text;
        callPerl(
            aTHX_ method ? et->tool : nullptr, method ? method : function, G_SCALAR,
            [&](std::vector<SV *> &args) {
                // With length 0, newSVpv measures the text itself, up to its terminating zero.
                args.push_back(newSVpv(tag, 0));
                if (family)
                    args.push_back(newSVpv(family, 0));
            },
            [&](SV **results, I32 count) {
                if (count > 0 && SvOK(results[0])) {
                    STRLEN length = 0;
                    const char *bytes = SvPV(results[0], length);
                    text = std::make_unique<ExifData>();
                    text->bytes.assign(bytes, length);
                }
            });
        if (!text) {
            text = std::make_unique<ExifData>();
            text->isNull = true;
        }
        text->type = exifdata_TypeString;
        return text.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

} // namespace

extern "C" {

// Works in two steps under different locks: the bare interpreter starts alone, then
// Image::ExifTool is loaded beside other calls. Returns null if either step fails, after
// destroying an interpreter that was already constructed.
ExifTool *exiftool_Create(void) {
    try {
        // Perl's process-wide setup has to come before the first interpreter is allocated.
        initSystem();
        PerlInterpreter *perl = nullptr;
        {
            // Only the interpreter's own start needs the process alone (about a millisecond);
            // loading Image::ExifTool into it is Perl code like any call, and runs beside others.
            const Alone alone(ProcessLocaleLock::instance());
            perl = perl_alloc();
            if (!perl)
                return nullptr;
            PERL_SET_CONTEXT(perl);
            perl_construct(perl);
            dTHXa(perl);
            // Makes perl_destruct release the interpreter's values in full, which matters in a
            // process that goes on running and creates others.
            PL_perl_destruct_level = 1;
            // Moves END blocks from the end of perl_run to perl_destruct; otherwise they would run
            // before the handle was ever used.
            PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
            char arg0[] = "", arg1[] = "-e", arg2[] = "0";
            // The same as running perl -e 0: a program that does nothing but leaves an interpreter
            // ready for calls.
            char *args[] = {arg0, arg1, arg2, nullptr};
            if (perl_parse(perl, xsInit, 3, args, nullptr) != 0 || perl_run(perl) != 0) {
                destroyInterpreter(perl);
                return nullptr;
            }
        }
        std::unique_ptr<ExifTool> et;
        {
            // Other threads may start or destroy interpreters between the two locks. This one is
            // not yet known to any of them.
            const Running running(ProcessLocaleLock::instance());
            dTHXa(perl);
            PERL_SET_CONTEXT(perl);
            // FALSE keeps a failed load from ending the process; the error stays in ERRSV and is
            // tested below.
            eval_pv(kBootstrap, FALSE);
            SV *tool = get_sv("LibExifTool::tool", 0);
            if (!SvTRUE(ERRSV) && tool && SvROK(tool)) {
                et = std::make_unique<ExifTool>();
                et->perl = perl;
                // The extra reference keeps the object's variable alive for the handle, whatever
                // later happens to its name in Perl.
                et->tool = SvREFCNT_inc(tool);
                et->scratch = newSV(0);
            }
        }
        // The shared lock ended with the block above. Asking for the lock alone while still
        // holding it shared would wait forever.
        if (!et) {
            const Alone alone(ProcessLocaleLock::instance());
            destroyInterpreter(perl);
        }
        return et.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void exiftool_Destroy(ExifTool *et) {
    if (!et)
        return;
    // Frees the handle's own memory last, after the lock is released, so et can still be read for
    // the destruction below.
    std::unique_ptr<ExifTool> owned(et);
    const Alone alone(ProcessLocaleLock::instance());
    {
        dTHXa(makeCurrent(et));
        // Both values belong to this interpreter, so they are released before it goes.
        SvREFCNT_dec(et->tool);
        SvREFCNT_dec(et->scratch);
    }
    destroyInterpreter(et->perl);
}

// The list goes to Perl flat, as name, value, name, value. The result 1 says that the call did not
// die, not that each option was known or accepted.
int exiftool_Options(ExifTool *et, const ExifData *options) {
    if (!et)
        return 0;
    try {
        const Running running(ProcessLocaleLock::instance());
        dTHXa(makeCurrent(et));
        return callPerl(
                   aTHX_ et->tool, "Options", G_DISCARD,
                   [&](std::vector<SV *> &args) { appendItems(aTHX_ args, options); }, [](SV **, I32) {})
                   ? 1
                   : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// Here the options travel as one hash, unlike the flat list of exiftool_Options. Returns 1 only if
// Perl did not die and the method returned a nonzero number.
int exiftool_ExtractInfo(ExifTool *et, const char *path, const ExifData *options) {
    if (!et || !path)
        return 0;
    try {
        const Running running(ProcessLocaleLock::instance());
        dTHXa(makeCurrent(et));
        int result = 0;
        const bool ran = callPerl(
            aTHX_ et->tool, "ExtractInfo", G_SCALAR,
            [&](std::vector<SV *> &args) {
                args.push_back(newSVpv(path, 0));
                // Without options no hash is passed at all, so the path is the only argument.
                if (options && options->type == exifdata_TypeList && !options->items.empty()) {
                    HV *hash = newHV();
                    const auto &items = options->items;
                    // Takes two items at a time and leaves out a last name without a value: of
                    // five items, 0 to 3 make two pairs and item 4 is ignored.
                    for (size_t i = 0; i + 1 < items.size(); i += 2) {
                        const std::string &name = items[i]->bytes;
                        hv_store(hash, name.data(), I32(name.size()), toPerl(aTHX_ items[i + 1].get()), 0);
                    }
                    args.push_back(newRV_noinc(reinterpret_cast<SV *>(hash)));
                }
            },
            [&](SV **results, I32 count) { result = intResult(aTHX_ results, count) ? 1 : 0; });
        return ran ? result : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// A null result means a null handle or no memory. A Perl error gives an empty hash, the same as a
// file without tags.
ExifData *exiftool_GetInfo(ExifTool *et, const ExifData *tags) {
    if (!et)
        return nullptr;
    try {
        const Running running(ProcessLocaleLock::instance());
        dTHXa(makeCurrent(et));
        std::unique_ptr<ExifData> info;
        callPerl(
            aTHX_ et->tool, "GetInfo", G_SCALAR,
            [&](std::vector<SV *> &args) { appendItems(aTHX_ args, tags); },
            [&](SV **results, I32 count) {
                if (count > 0)
                    info = fromPerl(aTHX_ et, results[0]);
            });
        // Callers can walk the result as a hash without checking its type, whatever Perl returned.
        if (!info || info->type != exifdata_TypeHash) {
            info = std::make_unique<ExifData>();
            info->type = exifdata_TypeHash;
        }
        return info.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Sends the keys of info to Perl and returns them as a list in the order Perl gives. The list is
// empty if Perl died.
ExifData *exiftool_GetTagList(ExifTool *et, const ExifData *info) {
    if (!et)
        return nullptr;
    try {
        const Running running(ProcessLocaleLock::instance());
        dTHXa(makeCurrent(et));
        auto list = std::make_unique<ExifData>();
        list->type = exifdata_TypeList;
        callPerl(
            aTHX_ et->tool, "GetTagList", G_LIST,
            [&](std::vector<SV *> &args) {
                // Only the keys matter to the order, so the values are left undefined.
                HV *hash = newHV();
                if (info && info->type == exifdata_TypeHash) {
                    for (const auto &entry : info->entries)
                        hv_store(hash, entry.first.data(), I32(entry.first.size()), newSV(0), 0);
                }
                args.push_back(newRV_noinc(reinterpret_cast<SV *>(hash)));
                args.push_back(newSVpvs("File"));
            },
            [&](SV **results, I32 count) {
                for (I32 i = 0; i < count; ++i)
                    list->items.push_back(fromPerl(aTHX_ et, results[i]));
            });
        return list.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// GetTagName is a plain function, so it is called by its full name and without the handle's
// object.
ExifData *exiftool_GetTagName(ExifTool *et, const char *tag) {
    return stringCall(et, "Image::ExifTool::GetTagName", nullptr, tag, nullptr);
}

// A null family stands for family "0".
ExifData *exiftool_GetGroup(ExifTool *et, const char *tag, const char *family) {
    return stringCall(et, nullptr, "GetGroup", tag, family ? family : "0");
}

// Loads values from another file into the handle, to be written by a later exiftool_WriteInfo on
// the same handle.
int exiftool_SetNewValuesFromFile(ExifTool *et, const char *path, const ExifData *tags) {
    if (!et || !path)
        return 0;
    try {
        const Running running(ProcessLocaleLock::instance());
        dTHXa(makeCurrent(et));
        int result = 0;
        callPerl(
            aTHX_ et->tool, "SetNewValuesFromFile", G_SCALAR,
            [&](std::vector<SV *> &args) {
                args.push_back(newSVpv(path, 0));
                appendItems(aTHX_ args, tags);
            },
            [&](SV **results, I32 count) {
                // After a die this code does not run, and a result that is not a hash is skipped;
                // in both cases the result stays 0.
                if (count < 1 || !SvROK(results[0]) || SvTYPE(SvRV(results[0])) != SVt_PVHV)
                    return;
                HV *info = reinterpret_cast<HV *>(SvRV(results[0]));
                // Only an "Error" entry counts as failure; a hash that holds just a warning still
                // gives 1. The 5 is the length of the key.
                result = hv_exists(info, "Error", 5) ? 0 : 1;
            });
        return result;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int exiftool_SetNewValue(ExifTool *et, const char *tag, const ExifData *value, const ExifData *options) {
    if (!et)
        return 0;
    try {
        const Running running(ProcessLocaleLock::instance());
        dTHXa(makeCurrent(et));
        int result = 0;
        callPerl(
            aTHX_ et->tool, "SetNewValue", G_SCALAR,
            [&](std::vector<SV *> &args) {
                // Without a tag the method is called with no arguments, which in Image::ExifTool
                // discards all new values set so far. The value and options are ignored then.
                if (!tag)
                    return;
                args.push_back(newSVpv(tag, 0));
                // A null value is passed as undef, so the argument keeps its place before the
                // options.
                args.push_back(toPerl(aTHX_ value));
                appendItems(aTHX_ args, options);
            },
            [&](SV **results, I32 count) { result = intResult(aTHX_ results, count); });
        return result;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// Writes the values set earlier on this handle into the file. The path is the only argument, so
// the file itself is updated. The method's number is passed on as it is, not reduced to 0 or 1 as
// in exiftool_ExtractInfo; 0 also stands for a Perl error.
int exiftool_WriteInfo(ExifTool *et, const char *path) {
    if (!et || !path)
        return 0;
    try {
        const Running running(ProcessLocaleLock::instance());
        dTHXa(makeCurrent(et));
        int result = 0;
        callPerl(
            aTHX_ et->tool, "WriteInfo", G_SCALAR,
            [&](std::vector<SV *> &args) { args.push_back(newSVpv(path, 0)); },
            [&](SV **results, I32 count) { result = intResult(aTHX_ results, count); });
        return result;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

} // extern "C"
