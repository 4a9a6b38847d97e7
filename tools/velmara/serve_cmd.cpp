// velmara serve: the map's rollup and a live preview in a web browser, on the loopback address.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

#include "tools/velmara/command_registry.h"
#include "tools/velmara/module_host.h"
#include "tools/velmara/private_folder.h"
#include "tools/velmara/serve_http.h"
#include "tools/velmara/serve_session.h"
#include "tools/velmara/tool_error.h"

namespace {

// Port 0 lets the system pick a free port. The option itself accepts 1 to 65535, so 0 comes only
// from leaving it out.
struct ServeOptions {
  std::string scene;
  int port = 0;
  bool open = false;
};

// The browser opens a file of ours that forwards to the address, so the token stays off
// other users' process lists.
void OpenBrowser(const PrivateFolder& folder, const std::string& url) {
  std::string page = folder.File("open.html");
  {
    // The inner block closes the stream, so the page is completely written before a browser is
    // told to open it.
    std::ofstream f(page, std::ios::binary);
    f << "<!DOCTYPE html><meta http-equiv=\"refresh\" content=\"0;url=" << url << "\"><a href=\"" << url
      << "\">Velmara</a>\n";
  }
#ifdef _WIN32
  // ShellExecute reports success with a value above 32; lower ones are error codes.
  if (reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
    std::fprintf(stderr, "velmara: could not start a browser; open the address above\n");
#else
  pid_t pid;
  std::string file = "file://" + page;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(file.c_str()), nullptr};
  // posix_spawnp returns its error number directly. The browser is not waited for, because the
  // server starts answering only after this function returns.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
    std::fprintf(stderr, "velmara: could not start a browser (xdg-open); open the address above\n");
#endif
}

// The server comes first because its constructor binds the port, and the session and the address
// need the number actually given. It also listens from then on, so a browser opened before Run can
// connect and is queued until Run accepts it.
int RunServe(const GlobalOptions& g, const ServeOptions& o) {
  if (o.scene == "-") UsageFail("serve: - is standard output; give the scene file to edit");
  VelmaraModule& m = LoadVelmaraModule(g);
  ServeServer server(o.port);
  PrivateFolder folder;
  ServeConfig config;
  config.scene = o.scene;
  config.token = NewAccessToken();
  config.tempDir = folder.File("");
  config.port = server.Port();
  ServeSession session(m, config);
  // The token in the fragment: the browser keeps it to itself and hands it to the page.
  std::string url = "http://127.0.0.1:" + std::to_string(config.port) + "/#token=" + config.token;
  std::printf("velmara serve: %s on %s\n", o.scene.c_str(), url.c_str());
  if (!session.SceneExisted())
    std::printf("%s does not exist yet: this is a new map, and \"Save Scene\" creates the file\n", o.scene.c_str());
  std::printf("press Ctrl-C to stop (nothing is saved unless you press \"Save Scene\")\n");
  // Run blocks until the server is stopped, so an address still in the buffer would not show when
  // output goes to a pipe.
  std::fflush(stdout);
  if (o.open) OpenBrowser(folder, url);
  server.Run(session);
  if (!g.quiet) std::printf("velmara serve: stopped\n");
  return 0;
}

// The options are shared because this function returns before the command line is parsed: the
// parser writes into them later, and the handler's copy of the pointer keeps them alive until the
// command runs.
const CommandRegistration kServe(70, [](CommandLine& cl) {
  auto o = std::make_shared<ServeOptions>();
  CLI::App* cmd = cl.app.add_subcommand("serve", "the rollup and a live preview in a web browser (loopback only)");
  AddSceneArgument(cmd, o->scene, true);
  cmd->add_option("--port", o->port, "port on 127.0.0.1 (default: a free one)")->check(CLI::Range(1, 65535));
  cmd->add_flag("--open", o->open, "open the page in the system's browser");
  cmd->footer("Only this machine can reach the page, and only with the address printed (its token).\n"
              "Example: velmara serve rock.vms --open");
  cl.Handle(cmd, [o](const GlobalOptions& g) { return RunServe(g, *o); });
});

}  // namespace
