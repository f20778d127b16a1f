#pragma once

#include "ui/form1.h"
#include "ui/window_run_host.h"

#include <QTest>
#include <QtGlobal>

#include <memory>

namespace tesselka::test {

// A window on screen (the offscreen one), as the user would have it.
inline std::unique_ptr<Form1> ShownForm(const RunPacing &pacing = {})
{
    auto form = std::make_unique<Form1>(pacing);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the window was not exposed");
    return form;
}

} // namespace tesselka::test
