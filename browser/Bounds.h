#pragma once

// The browser's own bounds, in one place for every layer that waits on a page.
namespace browser {

inline constexpr int kScriptBoundMs = 10000;    // one script round trip
inline constexpr int kNavigateBoundMs = 60000;  // default bound of navigateAndWait / setHtml
// How long one results page may take to show its entries (or be known for something else).
inline constexpr int kResultsPageBoundMs = 30000;

}  // namespace browser
