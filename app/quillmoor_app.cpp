/*
 * Connects the toolkit's callbacks to the boot and the play screen. The boot reports changes
 * through _rebuild, which makes a new GameScreen for each new generation of resources or lays out
 * a failure text. Input goes to the screen when there is one, and frame() gives the toolkit either
 * the failure picture or the screen's own, under one version count. Construction only wires things
 * up; start() sets the boot going.
 */
#include "app/quillmoor_app.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "app/boot_glyphs.h"
#ifdef _WIN32
#include "app/windows_chooser.h"
#else
#include "app/dialog_chooser.h"
#endif
#include "toolkit/debug_console.h"

namespace quillmoor {

QuillmoorApp::QuillmoorApp(const toolkit::AppImports& imports, AppOptions options)
    : imports_(imports), view_(imports.view) {
    // What the options leave out is filled in here: assets from the bundle folder on disk, and the
    // platform's own chooser.
    AppEnvironment environment;
    environment.assets = options.assets;
    if (!environment.assets)
        environment.assets =
            std::make_shared<toolkit::DirectoryAssetBundle>(imports.bundleFolder);
    environment.mainThread = imports.mainThread;
    environment.preferences = std::move(options.preferences);
    environment.audio = std::move(options.audio);
    environment.chooser = std::move(options.chooser);
#ifdef _WIN32
    if (!environment.chooser)
        environment.chooser = std::make_shared<WindowsModuleChooser>(imports.nativeView);
#else
    if (!environment.chooser) environment.chooser = std::make_shared<DialogModuleChooser>();
#endif
    // _rebuild reads boot_, so the callback must not run before this assignment is complete.
    boot_ = std::make_unique<Boot>(
        std::move(environment), parseArguments(imports.arguments), [this] { _rebuild(); },
        std::move(options.boot));
}

QuillmoorApp::~QuillmoorApp() {
    // The play screen's game and timers go first; then the boot drops every
    // result still on its way.
    screen_.reset();
    boot_->dispose();
}

void QuillmoorApp::start() {
    boot_->start();
}

int QuillmoorApp::errorScale() const {
    // A ratio of zero or less counts as 1. As an example, a font size of 14 at ratio 2 gives 28 /
    // 8 = 3.5, rounded to scale 4; the result is never below 1.
    const double ratio = view_.devicePixelRatio > 0 ? view_.devicePixelRatio : 1;
    // The nearest whole enlargement of the 8-pixel glyphs to the text size:
    // a fractional one would draw strokes of uneven widths.
    return std::max(1, int(std::lround(kErrorFontSize * ratio / 8)));
}

void QuillmoorApp::_rebuild() {
    std::optional<std::string> error = boot_->error();
    // The generation tells new resources from other news of the boot, so a call without a new one
    // leaves the running game alone.
    if (!error && boot_->resources() && boot_->generation() != screenGeneration_) {
        screen_.reset();
        // Noted before the attempt, so that a screen that fails to build is not tried again for
        // the same generation.
        screenGeneration_ = boot_->generation();
        try {
            ScreenServices services{imports_.scheduler, imports_.clipboard, imports_.exitControl,
                                    imports_.textInput};
            screen_ = std::make_unique<GameScreen>(
                boot_->resources(), [this] { return boot_->createGame(); },
                [this](const ModuleRequest& request,
                       std::function<void(std::optional<std::string>)> done) {
                    boot_->openModule(request, std::move(done));
                },
                boot_->screenStartMessage(), std::move(services), view_);
        } catch (const std::exception& failure) {
            // A game that cannot even be made (a module without its start
            // map) leaves nothing to play.
            screen_.reset();
            error = std::string("Startup failed:\n") + failure.what();
            toolkit::debugLine(*error);
        }
    }
    if (error) {
        // A failure reported by the boot also ends a game in progress; input then finds no screen
        // and is dropped.
        screen_.reset();
        if (error != shownError_) {
            shownError_ = error;
            resize(view_);  // lays the text out for the view
        }
    }
}

void QuillmoorApp::resize(const toolkit::ViewMetrics& view) {
    // Kept even without a screen, because the next one is built with these measures.
    view_ = view;
    if (screen_) screen_->resize(view);
    if (shownError_) {
        const int scale = errorScale();
        // Each glyph takes 8 times the scale in pixels: a view 800 wide at scale 2 holds 800 / 16
        // = 50 columns. At least one column is kept for a very narrow view.
        const int cols = std::max(1, view.width / (8 * scale));
        errorPicture_ = bootTextPicture(wrapBootText(*shownError_, cols), kErrorColor);
        // The new text sits in the same picture object, so frame() could see the same address and
        // position as before; the count must rise here.
        ++frameVersion_;
    }
}

bool QuillmoorApp::key(const toolkit::KeyEvent& event) {
    return screen_ ? screen_->onKey(event) : false;
}

void QuillmoorApp::textEdit(const toolkit::TextEdit& edit) {
    if (screen_) screen_->onTextEdit(edit);
}

void QuillmoorApp::pointerDown(const toolkit::PointerEvent& event) {
    if (screen_) screen_->onPointerDown(event);
}

void QuillmoorApp::scroll(const toolkit::ScrollEvent& event) {
    if (screen_) screen_->onScroll(event);
}

toolkit::Frame QuillmoorApp::frame() {
    toolkit::Frame frame;
    if (shownError_) {
        const int scale = errorScale();
        frame.picture = &errorPicture_;
        frame.scale = scale;
        // Centred, but a picture larger than the view starts at 0, so that the beginning of the
        // text stays visible. At width 800, a picture 320 wide at scale 2 starts at (800 - 640) /
        // 2 = 80.
        frame.x = std::max(0, (view_.width - errorPicture_.width() * scale) / 2);
        frame.y = std::max(0, (view_.height - errorPicture_.height() * scale) / 2);
    } else if (screen_) {
        frame = screen_->frame();
    }
    // One numbering over every source of pictures: a new play screen counts
    // its versions afresh, and the failure text has none of its own.
    const std::array<std::uint64_t, 5> shown{reinterpret_cast<std::uintptr_t>(frame.picture),
                                             frame.version, std::uint64_t(frame.x),
                                             std::uint64_t(frame.y), std::uint64_t(frame.scale)};
    // Any change of picture, version, place or scale raises the count; an unchanged frame keeps
    // its number.
    if (shown != lastShown_) {
        lastShown_ = shown;
        ++frameVersion_;
    }
    frame.version = frameVersion_;
    return frame;
}

bool QuillmoorApp::exitRequested() {
    // A yes is final and the boot is not asked again; after a no, each request asks anew.
    if (exited_) return true;
    exited_ = boot_->exitRequested();
    return exited_;
}

}  // namespace quillmoor
