// What the engine asks of the browser when it runs in a page (WebAssembly build only). Each
// thing a browser does differently from a desktop is switched in one place of the platform
// layer and reaches the browser through here:
//   - the frame loop gives the browser its turn every frame (the engine's loops stay as they
//     are; the build suspends and resumes the WebAssembly stack around these waits);
//   - files under the persistent folder are written through to the browser's IndexedDB;
//   - addresses open in a new tab; the Japanese face is a file packaged with the page.
#pragma once

#include <string>

namespace koru {

// The faces the page packages (the desktop build asks fontconfig instead): a gothic one, which
// every name finds, and a mincho one, which names of mincho faces find when it is packaged.
constexpr char kBrowserFontFile[] = "/koru/font/japanese.ttf";
constexpr char kBrowserMinchoFontFile[] = "/koru/font/japanese-mincho.ttf";

// Lets the browser run its tasks (events, network, timers), then returns at once.
void BrowserYield();
// Waits for the browser's next animation frame (real-time pacing of a visible page).
void BrowserWaitForAnimationFrame();
// Writes every change under the persistent folder through to IndexedDB, and returns once the
// browser has committed it. Each call commits in one IndexedDB transaction, so what a crash
// can leave is the state before or after the call, never part of it.
void BrowserPersistFiles();
// Opens the address (already checked: http, https or mailto) in a new tab.
void BrowserOpenAddress(const std::string& address);

}  // namespace koru
