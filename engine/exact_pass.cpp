#include "engine/conversion.h"
#include "engine/conversion_error.h"
#include "engine/exact_tiling.h"

#include <new>
#include <string>

namespace tesselka {

namespace {

// The tiling's work and lines become the run's yields and progress calls, so the window stays
// responsive, the panel moves and a stop request ends the tiling like any other pass.
class RunObserver final : public TilingObserver
{
public:
    RunObserver(Conversion &run, void (Conversion::*yield)(long long)) : m_run(run), m_yield(yield)
    { }
    void Work(long long units) override { (m_run.*m_yield)(units); }
    void Line(int current, int last) override { m_run.UpdateProgress(current, last); }

private:
    Conversion &m_run;
    void (Conversion::*m_yield)(long long);
};

} // namespace

void Conversion::TileExact()
{
    BeginPass("TileExact");
    RunObserver observer(*this, &Conversion::Yield);
    try {
        TileExactly(m_grid.ColorPlane(), m_grid.Width(), m_grid.Height(), m_grid.ColSpanPlane(),
                    m_grid.RowSpanPlane(), observer);
    } catch (const std::bad_alloc &) {
        throw ConversionError(ErrorKind::OutOfMemory,
                              "not enough memory to tile a " + std::to_string(m_grid.Width())
                                  + " x " + std::to_string(m_grid.Height()) + " picture exactly");
    }
}

} // namespace tesselka
