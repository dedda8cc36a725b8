/* Another X client that holds a key combination, for the tests of the
 * global shortcuts.
 *
 *   key-grabber KEYSYM [ctrl] [shift] [alt] [super]
 *
 * Grabs the key on the root window with those modifiers, in every state of
 * Caps Lock and Num Lock, prints "grabbed" and keeps the grab until it is
 * killed. Exits 1 when the key is not on the layout or the grab is refused.
 */
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int refused;

static int on_error(Display *display, XErrorEvent *event) {
  (void)display;
  (void)event;
  refused = 1;
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: key-grabber KEYSYM [ctrl] [shift] [alt] [super]\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) return 1;
  KeyCode code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));
  if (code == 0) return 1;
  unsigned modifiers = 0;
  for (int i = 2; i < argc; i++) {
    if (strcmp(argv[i], "ctrl") == 0) modifiers |= ControlMask;
    else if (strcmp(argv[i], "shift") == 0) modifiers |= ShiftMask;
    else if (strcmp(argv[i], "alt") == 0) modifiers |= Mod1Mask;
    else if (strcmp(argv[i], "super") == 0) modifiers |= Mod4Mask;
  }
  XSetErrorHandler(on_error);
  const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (unsigned i = 0; i < sizeof locks / sizeof locks[0]; i++)
    XGrabKey(display, code, modifiers | locks[i], DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
  XSync(display, False);
  if (refused) return 1;
  printf("grabbed\n");
  fflush(stdout);
  for (;;) pause();
}
