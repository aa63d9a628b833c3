// guida-server's notification commands:
//   guida-server push --content DIR [--state DIR] --title T --body B [--scheda FOLDER]
//                     [--comune N] [--subject mailto:...] [--ca FILE]
//   guida-server push-key [--state DIR]
// `push` sends to every stored subscription (of one municipality, or of each in DIR);
// `push-key` prints the application server key the app's build subscribes with.
#pragma once

namespace guida {

// argv[0] is the command's name ("push" or "push-key"). Returns the exit status.
int run_push_command(int argc, char** argv);

}
