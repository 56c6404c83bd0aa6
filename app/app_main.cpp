// The one entry point of data/app.so; see toolkit/app_public.h.

#include <unicode/udata.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/quillmoor_app.h"
#include "toolkit/app_public.h"
#include "toolkit/debug_console.h"

#ifdef _WIN32
#define QUILLMOOR_APP_EXPORT __declspec(dllexport)
#else
#define QUILLMOOR_APP_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Hands ICU its data file, which must stay in memory for as long as ICU may
// read it: the whole run. Without it, what ICU has compiled in (case mapping,
// character properties) still works; anything that needs the file fails
// where it is used.
void useIcuData(const std::filesystem::path& file) {
    static std::vector<char> data;
    std::ifstream in(file, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), {});
    UErrorCode status = U_ZERO_ERROR;
    if (in.bad() || data.empty()) {
        quillmoor::toolkit::debugLine("ICU data unavailable: cannot read " + file.string());
        return;
    }
    udata_setCommonData(data.data(), &status);
    if (U_FAILURE(status))
        quillmoor::toolkit::debugLine("ICU data unavailable: " + file.string() + ": " +
                                      u_errorName(status));
}

}  // namespace

extern "C" QUILLMOOR_APP_EXPORT quillmoor::toolkit::App* quillmoorAppMain(
    const quillmoor::toolkit::AppImports* imports) {
    using namespace quillmoor;
    if (!imports || imports->apiVersion != toolkit::kAppApiVersion) {
        std::fprintf(stderr, "app.so: the embedder speaks another version of the boundary\n");
        return nullptr;
    }
    if (!imports->mainThread || !imports->scheduler || !imports->clipboard ||
        !imports->exitControl) {
        std::fprintf(stderr, "app.so: the embedder left out a service\n");
        return nullptr;
    }
    if (!imports->icuDataFile.empty()) useIcuData(imports->icuDataFile);
    try {
        auto app = std::make_unique<QuillmoorApp>(*imports);
        app->start();
        return app.release();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "app.so: %s\n", failure.what());
        return nullptr;
    }
}
