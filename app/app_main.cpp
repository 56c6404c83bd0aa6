// The one entry point of data/app.so; see toolkit/app_public.h.

#include <cstdio>
#include <exception>
#include <memory>

#include "app/quillmoor_app.h"
#include "toolkit/app_public.h"

extern "C" __attribute__((visibility("default"))) quillmoor::toolkit::App* quillmoorAppMain(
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
    try {
        auto app = std::make_unique<QuillmoorApp>(*imports);
        app->start();
        return app.release();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "app.so: %s\n", failure.what());
        return nullptr;
    }
}
