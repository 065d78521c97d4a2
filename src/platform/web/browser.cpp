#include "platform/web/browser.h"

#include <emscripten.h>

namespace koru {
namespace {

// A message posted to a channel is delivered as soon as the browser has run what is queued,
// without the 4 ms clamp of nested timers.
EM_ASYNC_JS(void, koru_yield, (), {
  await new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
});

EM_ASYNC_JS(void, koru_animation_frame, (), {
  // Called once a frame has been shown: the page counts them (tests, benchmarks).
  Module.koruFrames = (Module.koruFrames || 0) + 1;
  if (window.koruTimes && !window.koruTimes.firstFrame) {
    window.koruTimes.firstFrame = performance.now();
  }
  // A hidden tab gets no animation frames: a timer keeps the game going at its own pace.
  await new Promise((resolve) => {
    if (document.hidden) setTimeout(resolve, 16);
    else requestAnimationFrame(() => resolve());
  });
});

EM_ASYNC_JS(void, koru_persist, (), {
  await new Promise((resolve) => {
    FS.syncfs(false, (error) => {
      if (error) console.error('koru: saving to the browser storage failed:', error);
      resolve();
    });
  });
});

EM_JS(void, koru_open_address, (const char* address), {
  window.open(UTF8ToString(address), '_blank', 'noopener');
});

}  // namespace

void BrowserYield() { koru_yield(); }
void BrowserWaitForAnimationFrame() { koru_animation_frame(); }
void BrowserPersistFiles() { koru_persist(); }
void BrowserOpenAddress(const std::string& address) { koru_open_address(address.c_str()); }

}  // namespace koru
