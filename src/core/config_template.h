// The readable configuration explained: a one-line note for every key of the configuration
// record (what it does, its unit), the annotated text that `koru-tool config template` and
// `config dump` print (every key, each under its note, so a dump can be edited and made again
// with `config make`), and a working starting configuration for a new game of each size.
#pragma once

#include <string>

#include "core/game_config.h"

namespace koru {

// The note of `key` ("entry.25", "settings_rect.3", "title", ...); empty for an unknown key.
std::string ConfigKeyNote(const std::string& key);

// Every key of `config` in record order, each line "key = value" under a "# note" line, with
// section headings. UTF-8.
std::string AnnotatedConfigText(const GameConfig& config);

// A configuration that plays at once for a new game of size preset 0..3 (640x480, 800x600,
// 1024x768, 1280x720): a message window with its text layer, name plate and click-wait cursor,
// the backlog and save/load screen layouts, thumbnails, default volumes, all placed for the
// size. False for a preset outside 0..3.
bool TemplateConfig(int sizePreset, const std::string& title, GameConfig* config);

}  // namespace koru
