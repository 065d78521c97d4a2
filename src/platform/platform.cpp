/*
 * Implements Platform, the one object through which the engine reaches a Backend (window, events,
 * clock, presenting) and a SoftwareRenderer that owns the screen pixels. InitLibrary opens the
 * backend at the size SetScreenMode set before, and initialised_ gates every later backend call
 * that needs an open window. ProcessWindowMessages pumps events into input_ once per frame: it
 * clears typedText and compares key bytes before and after the pump to find new presses, which
 * drive the single active text input. Memory images and text inputs live in handle tables whose
 * slots are emptied, not erased, and sealed memory images are copied on the first write access
 * while a drawable still shares them. Menu changes bump menu_.revision so a backend can tell when
 * to redraw.
 */
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "platform/software_renderer.h"
#include "platform/text_encoding.h"

namespace koru {

// The default lists just one mode: the desktop's own size at 32 bits.
std::vector<DisplayMode> Backend::DisplayModes() {
  int width = 0;
  int height = 0;
  DesktopSize(&width, &height);
  return {DisplayMode{width, height, 32}};
}

// The default gives the whole desktop height, with nothing subtracted for panels.
int Backend::WorkAreaHeight() {
  int width = 0;
  int height = 0;
  DesktopSize(&width, &height);
  return height;
}

// localtime_r counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
LocalDateTime Backend::Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}

// maxBytes limits bytes, not characters, so one double-byte character uses two of them.
struct Platform::TextInput {
  int maxBytes = 0;
  bool cancelWithEscape = true;
  std::string text;  // cp932
  int state = kTextInputTyping;
};

namespace {

// Image sizes are refused beyond this edge, which keeps width x height x 4 far from overflow.
constexpr int kMaxImageEdge = 16384;

// Drops the last character of a cp932 string (one or two bytes).
void PopCp932Char(std::string& text) {
  // The walk starts at the front because a trail byte can look like a lead byte, so stepping back
  // from the end could split a character. For "A" followed by a lead and a trail byte, last ends
  // at 1 and erase(1) leaves "A". A lone lead byte at the end counts as one byte.
  if (text.empty()) return;
  size_t i = 0, last = 0;
  while (i < text.size()) {
    last = i;
    i += IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
  }
  text.erase(last);
}

// Appends as much of `typed` as fits in `maxBytes` without splitting a double-byte character.
void AppendCp932Bounded(std::string& text, const std::string& typed, size_t maxBytes) {
  // The loop stops at the first character that does not fit, so no later, shorter character is
  // appended out of order. With maxBytes 4, text "ab" and typed lead, trail, 'c': the pair fits (2
  // + 2 = 4) and 'c' stops it (4 + 1 > 4).
  size_t i = 0;
  while (i < typed.size()) {
    size_t n =
        IsCp932LeadByte(static_cast<unsigned char>(typed[i])) && i + 1 < typed.size() ? 2 : 1;
    if (text.size() + n > maxBytes) break;
    unsigned char c = static_cast<unsigned char>(typed[i]);
    // The size check runs before this test, so even a control byte that would not fit ends the
    // loop.
    if (n == 1 && c < 0x20) {  // control characters are keys, not text
      ++i;
      continue;
    }
    text.append(typed, i, n);
    i += n;
  }
}

}  // namespace

// The renderer gets the default 640x480 screen here, so draws made before InitLibrary already have
// a screen.
Platform::Platform(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), renderer_(std::make_unique<SoftwareRenderer>()) {
  renderer_->ResizeScreen(screenWidth_, screenHeight_);
}

// EndLibrary does nothing if the window was never opened.
Platform::~Platform() { EndLibrary(); }

// ---- Window and screen ----

int Platform::InitLibrary() {
  if (initialised_) return 0;
  // The window opens at whatever size SetScreenMode stored earlier; the cp932 title is converted
  // to UTF-8 for the backend.
  if (!backend_->Open(screenWidth_, screenHeight_, Cp932ToUtf8(title_), resizable_)) return -1;
  initialised_ = true;
  closed_ = false;
  renderer_->ResizeScreen(screenWidth_, screenHeight_);
  // One pump right after opening fills input_ with what is pending before the first frame.
  backend_->PumpEvents(input_);
  return 0;
}

void Platform::EndLibrary() {
  // closed_ is left as it is here; only InitLibrary resets it.
  if (!initialised_) return;
  backend_->Close();
  initialised_ = false;
}

// The refresh rate is ignored, and screen edges are held to the same limit as images.
int Platform::SetScreenMode(int width, int height, int bitsPerPixel, int /*refreshRate*/) {
  if (width <= 0 || height <= 0 || width > kMaxImageEdge || height > kMaxImageEdge ||
      bitsPerPixel != 32) {
    return -1;
  }
  bool changed = width != screenWidth_ || height != screenHeight_;
  screenWidth_ = width;
  screenHeight_ = height;
  // The renderer is resized even when the size is unchanged.
  renderer_->ResizeScreen(width, height);
  // The backend resize and the restore callback run only when a window is open and the size really
  // changed.
  if (initialised_ && changed) {
    backend_->Resize(width, height);
    if (restore_) restore_();
  }
  return 0;
}

int Platform::ChangeWindowMode(bool windowed) {
  // Before the window is open the choice is only recorded. If the backend refuses, windowed_ keeps
  // its old value and -1 is returned.
  if (initialised_ && windowed != windowed_ && !backend_->SetFullscreen(!windowed)) return -1;
  windowed_ = windowed;
  return 0;
}

bool Platform::OpenAddress(const std::string& address) {
  // Only web and mail addresses: a "file:" or script address handed to the desktop's opener
  // could run or show anything on the player's machine.
  std::string scheme;
  // The scheme is the lowercased text before the first colon, or the whole string when there is no
  // colon.
  for (char c : address) {
    if (c == ':') break;
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  const bool web = (scheme == "http" || scheme == "https") &&
                   address.compare(scheme.size(), 3, "://") == 0 &&
                   address.size() > scheme.size() + 3;
  const bool mail = scheme == "mailto" && address.size() > scheme.size() + 1;
  if (!web && !mail) return false;
  // Control bytes anywhere refuse the address, even after a valid scheme.
  for (unsigned char c : address) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  backend_->OpenAddress(address);
  return true;
}

int Platform::ScreenWidth() const { return screenWidth_; }
int Platform::ScreenHeight() const { return screenHeight_; }
const uint32_t* Platform::ScreenPixels() const { return renderer_->Screen(); }

void Platform::SetWindowTitle(const std::string& titleCp932) {
  // The title is stored so that an InitLibrary call made later opens with it.
  title_ = titleCp932;
  if (initialised_) backend_->SetTitle(Cp932ToUtf8(title_));
}

void Platform::SetWindowFrameStyle(int style) { backend_->SetFrameStyle(style); }
void Platform::MoveWindowTo(int x, int y) { backend_->MoveWindowTo(x, y); }
double Platform::GetWindowScale() { return backend_->WindowScale(); }
void Platform::SetWindowScale(double scale) { backend_->SetWindowScale(scale); }
void Platform::ShowMouseCursor(bool shown) { backend_->ShowCursor(shown); }

int Platform::ProcessWindowMessages() {
  // Once closed, every later call returns -1 without pumping again.
  if (!initialised_ || closed_) return -1;
  std::array<uint8_t, 256> before = input_.keys;
  // typedText is cleared before the pump, so it holds only this pass's text.
  input_.typedText.clear();
  bool open = backend_->PumpEvents(input_);
  if (!open || input_.closeRequested) {
    closed_ = true;
    return -1;
  }
  // Keys that went down since the last pass drive the active text input.
  if (activeTextInput_ >= 0 && activeTextInput_ < static_cast<int>(textInputs_.size()) &&
      textInputs_[activeTextInput_] && textInputs_[activeTextInput_]->state == kTextInputTyping) {
    TextInput& in = *textInputs_[activeTextInput_];
    auto pressed = [&](int code) { return (input_.keys[code] & 0x80) && !(before[code] & 0x80); };
    // Typed text is appended before Backspace is handled, so a Backspace in the same pass can
    // remove a character typed in that pass.
    AppendCp932Bounded(in.text, input_.typedText, static_cast<size_t>(in.maxBytes));
    if (pressed(key::kBack)) PopCp932Char(in.text);
    if (pressed(key::kReturn) || pressed(key::kNumpadEnter)) in.state = kTextInputFinished;
    // This test comes last, so when Enter and Escape arrive in one pass, a cancellable input ends
    // up cancelled.
    if (pressed(key::kEscape) && in.cancelWithEscape) in.state = kTextInputCancelled;
  }
  return 0;
}

void Platform::ShowBackBuffer() {
  if (!initialised_) return;
  // A frame nobody will see is presented without pixels, and the renderer's damage is not taken on
  // this path.
  if (!backend_->NextFrameSeen()) {
    backend_->Present(nullptr, renderer_->ScreenWidth(), renderer_->ScreenHeight(), menu_);
    return;
  }
  FrameDamage damage = renderer_->TakeDamage();
  backend_->PresentChanged(renderer_->Screen(), renderer_->ScreenWidth(), renderer_->ScreenHeight(),
                           menu_, damage);
}

// ---- Window menu and dropped files ----

void Platform::ClearWindowMenu() {
  menu_.items.clear();
  ++menu_.revision;
}

void Platform::AddWindowMenuItem(int id, int parentId, const std::string& labelCp932) {
  // Re-adding an id first deletes it and its sub-items, so the item moves to the end without its
  // children.
  DeleteWindowMenuItem(id);
  menu_.items.push_back(MenuItem{id, parentId, labelCp932, true});
  ++menu_.revision;
}

void Platform::DeleteWindowMenuItem(int id) {
  // Deleting an item deletes its sub-items with it.
  std::vector<int> doomed{id};
  // doomed grows while it is scanned, gathering descendants breadth first; the id test keeps an
  // item that is its own parent from being added again.
  for (size_t i = 0; i < doomed.size(); ++i) {
    for (const MenuItem& item : menu_.items) {
      if (item.parentId == doomed[i] && item.id != doomed[i]) doomed.push_back(item.id);
    }
  }
  size_t before = menu_.items.size();
  std::erase_if(menu_.items, [&](const MenuItem& item) {
    return std::find(doomed.begin(), doomed.end(), item.id) != doomed.end();
  });
  // The revision changes only if something was actually removed.
  if (menu_.items.size() != before) ++menu_.revision;
}

void Platform::EnableWindowMenuItem(int id, bool enabled) {
  for (MenuItem& item : menu_.items) {
    // The revision is bumped only for a real change.
    if (item.id == id && item.enabled != enabled) {
      item.enabled = enabled;
      ++menu_.revision;
    }
  }
}

void Platform::ShowWindowMenu(bool visible) {
  if (menu_.visible == visible) return;
  menu_.visible = visible;
  ++menu_.revision;
}

bool Platform::WindowMenuItemSelected(int id) {
  // Only the oldest pick of the id is removed, so two picks answer true on two calls.
  auto it = std::find(input_.menuPicks.begin(), input_.menuPicks.end(), id);
  if (it == input_.menuPicks.end()) return false;
  input_.menuPicks.erase(it);
  return true;
}

std::string Platform::GetDroppedFile(int index) const {
  if (index < 0 || index >= DroppedFileCount()) return "";
  return input_.droppedFiles[static_cast<size_t>(index)];
}

// ---- Memory images ----

namespace {

// Every pixel is rebuilt from its index. indexes and pixels have the same length from creation.
void ExpandPalette(MemoryImage& image) {
  for (size_t i = 0; i < image.indexes.size(); ++i)
    image.pixels[i] = image.palette[image.indexes[i]];
}

}  // namespace

// Handles are positions in memoryImages_. A new image starts all zero, which is transparent black.
int Platform::MakeMemoryImage(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxImageEdge || height > kMaxImageEdge) return -1;
  auto image = std::make_shared<MemoryImage>();
  image->width = width;
  image->height = height;
  // The size_t cast comes before the multiply; at the 16384 edge that is 268435456 pixels.
  image->pixels.assign(static_cast<size_t>(width) * height, 0);
  memoryImages_.push_back({std::move(image)});
  return static_cast<int>(memoryImages_.size()) - 1;
}

int Platform::MakeOpaqueMemoryImage(int width, int height) {
  int handle = MakeMemoryImage(width, height);
  if (handle >= 0) FillMemoryImage(handle, 0, 0, 0, 255);
  return handle;
}

int Platform::MakePaletteMemoryImage(int width, int height) {
  int handle = MakeMemoryImage(width, height);
  if (handle < 0) return -1;
  MemoryImage& image = *GetMemoryImage(handle);
  image.paletted = true;
  image.indexes.assign(image.pixels.size(), 0);
  // Entry i is opaque grey i, so index 0x40 gives 0xFF404040.
  for (uint32_t i = 0; i < 256; ++i) image.palette[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
  ExpandPalette(image);
  return handle;
}

void Platform::SetMemoryImagePalette(int handle, int index, int red, int green, int blue) {
  MemoryImage* image = GetMemoryImage(handle);
  if (!image || !image->paletted || index < 0 || index > 255) return;
  // Components are masked to their low byte (red 300 becomes 44), palette entries are always
  // opaque, and the whole image is re-expanded on every call.
  image->palette[static_cast<size_t>(index)] = 0xFF000000u | (uint32_t(red & 255) << 16) |
                                               (uint32_t(green & 255) << 8) | uint32_t(blue & 255);
  ExpandPalette(*image);
}

void Platform::FillMemoryImage(int handle, int red, int green, int blue, int alpha) {
  MemoryImage* image = GetMemoryImage(handle);
  if (!image) return;
  // Only pixels are filled; a palette image's indexes stay, so the next expansion overwrites the
  // fill.
  uint32_t value = (uint32_t(alpha & 255) << 24) | (uint32_t(red & 255) << 16) |
                   (uint32_t(green & 255) << 8) | uint32_t(blue & 255);
  std::fill(image->pixels.begin(), image->pixels.end(), value);
}

int Platform::GetMemoryImageSize(int handle, int* width, int* height) const {
  const MemoryImage* image = ReadMemoryImage(handle);
  if (!image) return -1;
  if (width) *width = image->width;
  if (height) *height = image->height;
  return 0;
}

MemoryImage* Platform::GetMemoryImage(int handle) {
  if (handle < 0 || handle >= static_cast<int>(memoryImages_.size())) return nullptr;
  MemoryImageEntry& entry = memoryImages_[static_cast<size_t>(handle)];
  // The first write access after sealing unseals the entry. If a drawable still shares the image,
  // the entry gets its own copy, and pointers taken earlier keep pointing at the shared one.
  if (entry.image != nullptr && entry.sealed) {
    entry.sealed = false;
    // Drawables made from it keep the pixels they were made from.
    if (entry.image.use_count() > 1) entry.image = std::make_shared<MemoryImage>(*entry.image);
  }
  return entry.image.get();
}

// Nothing is unsealed or copied here, so writing through this pointer would reach a drawable that
// shares the image.
const MemoryImage* Platform::ReadMemoryImage(int handle) const {
  if (handle < 0 || handle >= static_cast<int>(memoryImages_.size())) return nullptr;
  return memoryImages_[static_cast<size_t>(handle)].image.get();
}

void Platform::SealMemoryImage(int handle) {
  if (handle < 0 || handle >= static_cast<int>(memoryImages_.size())) return;
  MemoryImageEntry& entry = memoryImages_[static_cast<size_t>(handle)];
  // An emptied slot is never marked sealed.
  if (entry.image != nullptr) entry.sealed = true;
}

uint32_t* Platform::MemoryImagePixels(int handle) {
  // Going through GetMemoryImage means taking the pixel pointer unseals the image.
  MemoryImage* image = GetMemoryImage(handle);
  return image ? image->pixels.data() : nullptr;
}

uint8_t* Platform::MemoryImageIndexes(int handle) {
  MemoryImage* image = GetMemoryImage(handle);
  return image && image->paletted ? image->indexes.data() : nullptr;
}

void Platform::RefreshPaletteImage(int handle) {
  MemoryImage* image = GetMemoryImage(handle);
  if (image && image->paletted) ExpandPalette(*image);
}

void Platform::DeleteMemoryImage(int handle) {
  if (handle < 0 || handle >= static_cast<int>(memoryImages_.size())) return;
  // The slot is emptied but kept, so later handles keep their positions and this one now finds
  // nothing.
  memoryImages_[static_cast<size_t>(handle)] = {};
}

// The same size rules as MakeMemoryImage apply, and the pixel count must also match width x
// height.
int Platform::AdoptMemoryImage(MemoryImage image) {
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageEdge ||
      image.height > kMaxImageEdge ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
    return -1;
  }
  memoryImages_.push_back({std::make_shared<MemoryImage>(std::move(image))});
  return static_cast<int>(memoryImages_.size()) - 1;
}

void Platform::DeleteAllMemoryImages() {
  // The vector keeps its length, so old handle numbers are never handed out again.
  for (auto& entry : memoryImages_) entry = {};
}

int Platform::MemoryImageCount() const {
  int count = 0;
  // Only live slots are counted.
  for (auto& entry : memoryImages_) count += entry.image ? 1 : 0;
  return count;
}

// ---- Text input ----

int Platform::MakeTextInput(int maxBytes, bool cancelWithEscape) {
  if (maxBytes <= 0) return -1;
  auto input = std::make_unique<TextInput>();
  input->maxBytes = maxBytes;
  input->cancelWithEscape = cancelWithEscape;
  textInputs_.push_back(std::move(input));
  return static_cast<int>(textInputs_.size()) - 1;
}

void Platform::ActivateTextInput(int handle) {
  // Activating resets the state to typing but keeps the text; only one input is active at a time.
  if (handle < 0 || handle >= static_cast<int>(textInputs_.size()) || !textInputs_[handle]) return;
  activeTextInput_ = handle;
  textInputs_[handle]->state = kTextInputTyping;
}

int Platform::TextInputState(int handle) const {
  if (handle < 0 || handle >= static_cast<int>(textInputs_.size()) || !textInputs_[handle])
    return -1;
  return textInputs_[handle]->state;
}

std::string Platform::GetTextInputText(int handle) const {
  // TextInputState doubles as the handle check.
  if (TextInputState(handle) < 0) return "";
  return textInputs_[handle]->text;
}

void Platform::SetTextInputText(int handle, const std::string& textCp932) {
  if (TextInputState(handle) < 0) return;
  TextInput& in = *textInputs_[handle];
  in.text.clear();
  // Text set here obeys the same byte limit and control-byte rule as typing.
  AppendCp932Bounded(in.text, textCp932, static_cast<size_t>(in.maxBytes));
}

void Platform::EndTextInput(int handle, bool cancelled) {
  // Only an input that is still typing can be ended.
  if (TextInputState(handle) != kTextInputTyping) return;
  textInputs_[handle]->state = cancelled ? kTextInputCancelled : kTextInputFinished;
}

void Platform::DeleteTextInput(int handle) {
  if (TextInputState(handle) < 0) return;
  // The slot is nulled, not erased, so other handles keep their positions.
  textInputs_[handle].reset();
  if (activeTextInput_ == handle) activeTextInput_ = -1;
}

void Platform::DeleteAllTextInputs() {
  // The table is emptied, so handles made afterwards start again at 0.
  textInputs_.clear();
  activeTextInput_ = -1;
}

// ---- Input and time ----

void Platform::GetMousePosition(int* x, int* y) const {
  if (x) *x = input_.mouseX;
  if (y) *y = input_.mouseY;
}

int Platform::GetWheelNotches() {
  // Reading the notches also resets the count.
  int notches = input_.wheelNotches;
  input_.wheelNotches = 0;
  return notches;
}

// keys must point to at least 256 bytes.
void Platform::GetKeyStates(uint8_t keys[256]) const {
  std::copy(input_.keys.begin(), input_.keys.end(), keys);
}

bool Platform::KeyDown(int scanCode) const {
  return scanCode >= 0 && scanCode < 256 && (input_.keys[scanCode] & 0x80) != 0;
}

// Each pass compares against the previous pass. The wait returns on a close, a newly pressed key
// or pad button, or when the backend expects no more input, sleeping 16 ms between passes.
void Platform::WaitForAnyKey() {
  std::array<uint8_t, 256> before = input_.keys;
  auto padBefore = input_.pad.buttons;
  while (ProcessWindowMessages() == 0) {
    for (int i = 0; i < 256; ++i) {
      if ((input_.keys[i] & 0x80) && !(before[i] & 0x80)) return;
    }
    // A player with only a gamepad answers with a button.
    for (size_t i = 0; i < padBefore.size(); ++i) {
      if (input_.pad.buttons[i] && !padBefore[i]) return;
    }
    before = input_.keys;
    padBefore = input_.pad.buttons;
    if (!backend_->MoreInputPending()) return;
    backend_->SleepMilliseconds(16);
  }
}

LocalDateTime Platform::ReadLocalDateTime() const { return backend_->Now(); }

void ReleaseImage(Platform& platform, int* image) {
  // The handle is set to -1 even when it already was -1.
  if (*image != -1) platform.DeleteImage(*image);
  *image = -1;
}

void ReleaseMemoryImage(Platform& platform, int* memoryImage) {
  if (*memoryImage != -1) platform.DeleteMemoryImage(*memoryImage);
  *memoryImage = -1;
}

void RemakeImage(Platform& platform, int* image, int memoryImage) {
  // The old image is always released; when memoryImage is -1, *image stays -1.
  ReleaseImage(platform, image);
  if (memoryImage != -1) *image = platform.ImageFromMemoryImage(memoryImage);  // -1 if stale
}

}  // namespace koru
