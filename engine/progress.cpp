#include "engine/conversion.h"
#include "engine/number_text.h"
#include "engine/run_host.h"

#include <cmath>
#include <string>

namespace tesselka {

void Conversion::UpdateProgress(int current, int last)
{
    // A pass over a single row or column (last index 0) has done all of its work after it, which
    // keeps the bar moving on and ProgressBase consistent instead of dividing by zero.
    const double share = last == 0 ? 1.0 : static_cast<double>(current) / last;
    int percent = static_cast<int>(std::floor(share * 100.0 / m_passCount + 0.5)) + m_progressBase;
    if (percent > 100)
        percent = 100;
    m_host.SetProgressText("処理中(" + NumberText(percent) + "%)");
    if (current == last)
        m_progressBase = percent;
    m_host.SetProgressBarWidth(percent);
}

} // namespace tesselka
