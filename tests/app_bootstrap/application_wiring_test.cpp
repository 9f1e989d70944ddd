#include "app_bootstrap/application.h"

#include "app_bootstrap/application_fixture.h"
#include "app_bootstrap/env_file_variable.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "providers/workspace/teams_workspace_source.h"
#include "screens/people/live_person_directory.h"
#include "support/pump_until.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>

namespace tolvik {

// What the main window's start installs for its state, and takes back.
class ApplicationWiringTest : public test::ApplicationFixture
{
protected:
    static bool buildsTeamsSource()
    {
        StateContainer state;
        return dynamic_cast<TeamsWorkspaceSource*>(&state.read(workspaceSourceProvider)) != nullptr;
    }
};

TEST_F(ApplicationWiringTest, TheMainWindowGetsTheLiveDirectoryAndTheTeamsFedGates)
{
    test::EnvFileVariable variable(writeEnv("SUPABASE_URL=http://127.0.0.1:8787\nSUPABASE_ANON_KEY=dev-anon-key\n"
                                           "BACKEND_URL=http://127.0.0.1:8787\n"));
    auto application = std::make_unique<Application>(LaunchOptions{}, quietStart());
    ASSERT_TRUE(application->start());
    EXPECT_TRUE(buildsTeamsSource());
    ASSERT_TRUE(test::tryUntil([&] { return bool(application->mainWindow()->findChild<TolvikApp*>() != nullptr); }, 8000));
    // The window's avatars and names read the live directory.
    const TolvikApp* root = application->mainWindow()->findChild<TolvikApp*>();
    EXPECT_NE(dynamic_cast<LivePersonDirectory*>(PersonDirectory::of(root)), nullptr);

    application.reset();
    EXPECT_FALSE(buildsTeamsSource());
}

} // namespace tolvik
