#pragma once

namespace tesselka {

// Browsers clip COLSPAN at 1000 and ROWSPAN at 65534 (the HTML table model), so no pass makes a
// longer span: such a run ends at the limit and the next one starts at the following cell.
inline constexpr int kMaxColSpan = 1000;
inline constexpr int kMaxRowSpan = 65534;

} // namespace tesselka
