/* Another X client on the CLIPBOARD selection, for the tests of the paste.
 *
 *   clipboard-peer own TARGET=FILE...        own and serve the files' bytes
 *   clipboard-peer own-later MS TARGET=FILE... once another client took the
 *                                            clipboard, own it MS later
 *   clipboard-peer hang                      own it and never answer
 *   clipboard-peer get TARGET                the owner's bytes on stdout
 *   clipboard-peer targets                   the owner's targets, one a line
 *   clipboard-peer manager FILE              a clipboard manager: copies the
 *                                            text at every change of owner,
 *                                            and takes the clipboard over
 *                                            when its owner asks (SAVE_TARGETS)
 *   clipboard-peer manager-owner FILE        a manager that takes the
 *                                            clipboard over with its copy at
 *                                            every change of owner
 *
 * The owning modes print "owned" once they own the selection and end with
 * "lost" when another client takes it. "get" exits 1 when the owner refuses
 * the target or nobody owns the clipboard, 2 when the owner does not answer.
 * The manager prints "managing" once it holds CLIPBOARD_MANAGER, and adds
 * "copied TEXT" to FILE after each copy (after owning it, for
 * manager-owner), "saved N" after taking N targets over.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display *dpy;
static Window win;
static Atom clipboard, targets_atom, incr_atom, prop, utf8_atom;
static FILE *journal;
static int owns_copies;

struct item { Atom target; unsigned char *data; long size; };
static struct item items[16];
static int item_count;

static long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Next event, or 0 when `timeout_ms` passed (negative: wait forever). */
static int next_event(XEvent *ev, long timeout_ms) {
  long deadline = now_ms() + timeout_ms;
  for (;;) {
    if (XPending(dpy)) { XNextEvent(dpy, ev); return 1; }
    long left = deadline - now_ms();
    if (timeout_ms >= 0 && left <= 0) return 0;
    struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, timeout_ms < 0 ? 1000 : (int)left);
  }
}

static void load_items(int argc, char **argv) {
  for (int i = 0; i < argc && item_count < 16; ++i) {
    char *eq = strchr(argv[i], '=');
    if (!eq) { fprintf(stderr, "TARGET=FILE expected: %s\n", argv[i]); exit(64); }
    *eq = 0;
    FILE *f = fopen(eq + 1, "rb");
    if (!f) { perror(eq + 1); exit(66); }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *data = malloc(size + 1);
    if (fread(data, 1, size, f) != (size_t)size) { perror(eq + 1); exit(66); }
    fclose(f);
    items[item_count].target = XInternAtom(dpy, argv[i], False);
    items[item_count].data = data;
    items[item_count].size = size;
    ++item_count;
  }
}

static Time server_time(void) {
  XChangeProperty(dpy, win, prop, XA_STRING, 8, PropModeAppend, NULL, 0);
  XEvent ev;
  for (;;) {
    XWindowEvent(dpy, win, PropertyChangeMask, &ev);
    if (ev.xproperty.atom == prop) return ev.xproperty.time;
  }
}

static void answer_request(XSelectionRequestEvent *req) {
  XSelectionEvent reply = {SelectionNotify, 0, True, dpy, req->requestor, req->selection, req->target, None,
                           req->time};
  Atom property = req->property != None ? req->property : req->target;
  if (req->target == targets_atom) {
    long list[17];
    list[0] = (long)targets_atom;
    for (int i = 0; i < item_count; ++i) list[i + 1] = (long)items[i].target;
    XChangeProperty(dpy, req->requestor, property, XA_ATOM, 32, PropModeReplace, (unsigned char *)list,
                    item_count + 1);
    reply.property = property;
  } else {
    for (int i = 0; i < item_count; ++i) {
      if (items[i].target != req->target) continue;
      XChangeProperty(dpy, req->requestor, property, items[i].target, 8, PropModeReplace, items[i].data,
                      (int)items[i].size);
      reply.property = property;
    }
  }
  XSendEvent(dpy, req->requestor, False, NoEventMask, (XEvent *)&reply);
  XFlush(dpy);
}

static void own_clipboard(void) {
  XSetSelectionOwner(dpy, clipboard, win, server_time());
  if (XGetSelectionOwner(dpy, clipboard) != win) { fprintf(stderr, "not owner\n"); exit(1); }
}

static void serve(int answer) {
  own_clipboard();
  printf("owned\n");
  fflush(stdout);
  XEvent ev;
  for (;;) {
    next_event(&ev, -1);
    if (ev.type == SelectionClear) { printf("lost\n"); fflush(stdout); return; }
    if (ev.type != SelectionRequest || !answer) continue;
    answer_request(&ev.xselectionrequest);
  }
}

/* The property's bytes, deleting it. */
static unsigned char *take(long *size, Atom *type, int *format) {
  unsigned long count = 0, after = 0;
  unsigned char *data = NULL;
  XGetWindowProperty(dpy, win, prop, 0, 0x1FFFFFFF, True, AnyPropertyType, type, format, &count, &after, &data);
  *size = (long)count * (*format == 32 ? (long)sizeof(long) : *format == 16 ? 2 : 1);
  return data;
}

static int get(const char *target_name, int list_targets) {
  if (XGetSelectionOwner(dpy, clipboard) == None) return 1;
  Atom target = list_targets ? targets_atom : XInternAtom(dpy, target_name, False);
  XConvertSelection(dpy, clipboard, target, prop, win, CurrentTime);
  XEvent ev;
  for (;;) {
    if (!next_event(&ev, 3000)) return 2;
    if (ev.type == SelectionNotify) break;
  }
  if (ev.xselection.property == None) return 1;
  long size;
  Atom type;
  int format;
  unsigned char *data = take(&size, &type, &format);
  if (list_targets) {
    for (long i = 0; i < size / (long)sizeof(long); ++i) {
      char *name = XGetAtomName(dpy, ((Atom *)data)[i]);
      printf("%s\n", name);
      XFree(name);
    }
    return 0;
  }
  if (type != incr_atom) {
    fwrite(data, 1, size, stdout);
    return 0;
  }
  XFree(data);
  for (;;) {
    if (!next_event(&ev, 3000)) return 2;
    if (ev.type != PropertyNotify || ev.xproperty.atom != prop || ev.xproperty.state != PropertyNewValue) continue;
    data = take(&size, &type, &format);
    if (size == 0) return 0;
    fwrite(data, 1, size, stdout);
    XFree(data);
  }
}

/* Owner changes of CLIPBOARD come as events from the answered base on; -1
 * without XFIXES. */
static int watch_owner_changes(void) {
  int event_base, error_base;
  if (!XFixesQueryExtension(dpy, &event_base, &error_base)) return -1;
  XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), clipboard, XFixesSetSelectionOwnerNotifyMask);
  return event_base;
}

static Bool is_selection_notify(Display *d, XEvent *ev, XPointer arg) {
  (void)d, (void)arg;
  return ev->type == SelectionNotify && ev->xselection.requestor == win;
}

/* Converts CLIPBOARD to `target` into `property` of our window; the answer's
 * property (None: refused). Other events stay queued. */
static Atom convert_now(Atom target, Atom property, Time time) {
  XConvertSelection(dpy, clipboard, target, property, win, time);
  XFlush(dpy);
  long deadline = now_ms() + 3000;
  XEvent ev;
  while (!XCheckIfEvent(dpy, &ev, is_selection_notify, NULL)) {
    if (now_ms() > deadline) return None;
    struct pollfd fd = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&fd, 1, 50);
  }
  return ev.xselection.property;
}

static unsigned char *read_property(Atom property, long *size) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char *data = NULL;
  XGetWindowProperty(dpy, win, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format, &count, &after, &data);
  *size = (long)count;
  return data;
}

/* What a manager does at every change of owner: a copy of the text. */
/* What a manager does at every change of owner: a copy of the text, which
 * manager-owner then serves itself. */
static void copy_text(Time time) {
  if (convert_now(utf8_atom, prop, time) == None) return;
  long size;
  unsigned char *data = read_property(prop, &size);
  if (owns_copies && data) {
    if (item_count == 1) XFree(items[0].data);
    item_count = 1;
    items[0].target = utf8_atom;
    items[0].data = data;
    items[0].size = size;
    own_clipboard();
  }
  fprintf(journal, "copied %.*s\n", (int)size, data ? (char *)data : "");
  fflush(journal);
  if (data && !owns_copies) XFree(data);
}

/* SAVE_TARGETS: every target the owner listed, fetched in one MULTIPLE
 * request, then served by us. */
static void save_targets(XSelectionRequestEvent *req) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char *listed = NULL;
  XGetWindowProperty(dpy, req->requestor, req->property, 0, 1024, False, XA_ATOM, &type, &format, &count, &after,
                     &listed);
  long pairs[32];
  int n = 0;
  for (unsigned long i = 0; i < count && n < 16; ++i) {
    char name[32];
    snprintf(name, sizeof name, "SAVED_%d", n);
    pairs[2 * n] = ((long *)listed)[i];
    pairs[2 * n + 1] = (long)XInternAtom(dpy, name, False);
    ++n;
  }
  if (listed) XFree(listed);
  Atom multiple = XInternAtom(dpy, "MULTIPLE", False), pair_list = XInternAtom(dpy, "SAVED_PAIRS", False);
  XChangeProperty(dpy, win, pair_list, XInternAtom(dpy, "ATOM_PAIR", False), 32, PropModeReplace,
                  (unsigned char *)pairs, 2 * n);
  XSelectionEvent reply = {SelectionNotify, 0, True, dpy, req->requestor, req->selection, req->target, None,
                           req->time};
  if (convert_now(multiple, pair_list, req->time) == pair_list) {
    long size;
    long *answered = (long *)read_property(pair_list, &size);
    item_count = 0;
    for (long i = 0; answered && i + 1 < size && item_count < 16; i += 2) {
      if ((Atom)answered[i] == None) continue;
      items[item_count].target = (Atom)answered[i];
      items[item_count].data = read_property((Atom)answered[i + 1], &items[item_count].size);
      ++item_count;
    }
    if (answered) XFree(answered);
    own_clipboard();
    reply.property = req->property;
    fprintf(journal, "saved %d\n", item_count);
    fflush(journal);
  }
  XSendEvent(dpy, req->requestor, False, NoEventMask, (XEvent *)&reply);
  XFlush(dpy);
}

static int manage(const char *journal_file) {
  journal = fopen(journal_file, "a");
  if (!journal) { perror(journal_file); return 73; }
  Atom manager = XInternAtom(dpy, "CLIPBOARD_MANAGER", False), save = XInternAtom(dpy, "SAVE_TARGETS", False);
  XSetSelectionOwner(dpy, manager, win, server_time());
  if (XGetSelectionOwner(dpy, manager) != win) return 1;
  const int event_base = watch_owner_changes();
  if (event_base < 0) return 69;
  printf("managing\n");
  fflush(stdout);
  XEvent ev;
  for (;;) {
    next_event(&ev, -1);
    if (ev.type == event_base + XFixesSelectionNotify) {
      XFixesSelectionNotifyEvent *notify = (XFixesSelectionNotifyEvent *)&ev;
      if (notify->owner != None && notify->owner != win) copy_text(notify->selection_timestamp);
    } else if (ev.type == SelectionRequest) {
      XSelectionRequestEvent *req = &ev.xselectionrequest;
      if (req->selection == manager && req->target == save) {
        save_targets(req);
      } else if (req->selection == clipboard) {
        answer_request(req);
      } else {
        XSelectionEvent refused = {SelectionNotify, 0, True, dpy, req->requestor, req->selection, req->target, None,
                                   req->time};
        XSendEvent(dpy, req->requestor, False, NoEventMask, (XEvent *)&refused);
        XFlush(dpy);
      }
    }
  }
}

int main(int argc, char **argv) {
  if (argc < 2) return 64;
  dpy = XOpenDisplay(NULL);
  if (!dpy) { fprintf(stderr, "no display\n"); return 69; }
  clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  targets_atom = XInternAtom(dpy, "TARGETS", False);
  incr_atom = XInternAtom(dpy, "INCR", False);
  prop = XInternAtom(dpy, "CLIPBOARD_PEER", False);
  utf8_atom = XInternAtom(dpy, "UTF8_STRING", False);
  XSetWindowAttributes attributes = {0};
  attributes.event_mask = PropertyChangeMask;
  win = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                      CWEventMask, &attributes);
  if (!strcmp(argv[1], "own")) {
    load_items(argc - 2, argv + 2);
    serve(1);
  } else if (!strcmp(argv[1], "own-later") && argc >= 3) {
    load_items(argc - 3, argv + 3);
    const int event_base = watch_owner_changes();
    if (event_base < 0) return 69;
    printf("watching\n");
    fflush(stdout);
    XEvent ev;
    for (;;) {
      next_event(&ev, -1);
      if (ev.type == event_base + XFixesSelectionNotify && ((XFixesSelectionNotifyEvent *)&ev)->owner != None) break;
    }
    struct timespec pause = {atol(argv[2]) / 1000, (atol(argv[2]) % 1000) * 1000000};
    nanosleep(&pause, NULL);
    serve(1);
  } else if (!strcmp(argv[1], "hang")) {
    serve(0);
  } else if (!strcmp(argv[1], "get") && argc == 3) {
    return get(argv[2], 0);
  } else if (!strcmp(argv[1], "targets")) {
    return get(NULL, 1);
  } else if (!strcmp(argv[1], "manager") && argc == 3) {
    return manage(argv[2]);
  } else if (!strcmp(argv[1], "manager-owner") && argc == 3) {
    owns_copies = 1;
    return manage(argv[2]);
  } else {
    return 64;
  }
  return 0;
}
