/* The focused application of the tests: a window with a text area whose
 * whole content is written to FILE after every change. Prints "ready" once
 * the window has the keyboard focus, which it asks for until it gets it.
 * The text area's selection, "START:END" in characters (equal at a caret),
 * is written to FILE.selection at every move.
 *
 *   text-target [--entry] [--text=TEXT] [--select=START:END] [--paste-after=FILE] [--on-usr1=replace|entry]
 *               FILE [PASTE_DELAY_MS]
 *
 * With a delay, a paste reads the clipboard that long after Ctrl+V, as a
 * busy application does; with --paste-after, not before that file has
 * content either (what another client wrote once it had read the
 * clipboard). --entry gives a one-line field instead of the text area;
 * --text its initial text; --select the selection (in characters; an empty
 * one places the caret), the caret staying at the end otherwise.
 * --on-usr1 changes the window at SIGUSR1: "replace" puts a new text area
 * with the same text in place of the first one, "entry" moves the focus to
 * a new one-line field holding "second".
 */
#include <glib-unix.h>
#include <signal.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static const char *output;
static guint paste_delay_ms;
static const char *paste_after;

static gboolean paste_now(gpointer view) {
  struct stat seen;
  if (paste_after && (stat(paste_after, &seen) != 0 || seen.st_size == 0)) {
    g_timeout_add(10, paste_now, view);
    return G_SOURCE_REMOVE;
  }
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  gtk_text_buffer_paste_clipboard(buffer, gtk_widget_get_clipboard(GTK_WIDGET(view), GDK_SELECTION_CLIPBOARD), NULL,
                                  TRUE);
  return G_SOURCE_REMOVE;
}

static void paste_later(GtkTextView *view, gpointer unused) {
  (void)unused;
  g_signal_stop_emission_by_name(view, "paste-clipboard");
  g_timeout_add(paste_delay_ms, paste_now, view);
}

static void write_text(const gchar *text) {
  /* Written atomically (a reader never sees half a text), without waiting
   * for the disk. */
  g_file_set_contents_full(output, text, -1, G_FILE_SET_CONTENTS_CONSISTENT, 0644, NULL);
}

static void write_contents(GtkTextBuffer *buffer, gpointer unused) {
  (void)unused;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  write_text(text);
  g_free(text);
}

static void write_selection(GtkTextBuffer *buffer, GtkTextIter *where, GtkTextMark *mark, gpointer unused) {
  (void)where, (void)unused;
  if (mark != gtk_text_buffer_get_insert(buffer) && mark != gtk_text_buffer_get_selection_bound(buffer)) return;
  GtkTextIter start, end;
  gtk_text_buffer_get_selection_bounds(buffer, &start, &end);
  gchar *path = g_strconcat(output, ".selection", NULL);
  gchar *range = g_strdup_printf("%d:%d", gtk_text_iter_get_offset(&start), gtk_text_iter_get_offset(&end));
  g_file_set_contents_full(path, range, -1, G_FILE_SET_CONTENTS_CONSISTENT, 0644, NULL);
  g_free(range);
  g_free(path);
}

static void write_entry(GtkEditable *entry, gpointer unused) {
  (void)unused;
  write_text(gtk_entry_get_text(GTK_ENTRY(entry)));
}

static gboolean told = FALSE;

static gboolean focused(GtkWidget *window, GdkEvent *event, gpointer unused) {
  (void)window, (void)event, (void)unused;
  if (!told) {
    told = TRUE;
    printf("ready\n");
    fflush(stdout);
  }
  return FALSE;
}

/* A window mapped while the window manager is still starting, or too busy
 * to take the request, is shown without the focus and would wait for it for
 * ever: it asks again until it has had it once. */
static gboolean ask_for_focus(gpointer window) {
  if (told) return G_SOURCE_REMOVE;
  gtk_window_present_with_time(GTK_WINDOW(window), GDK_CURRENT_TIME);
  return G_SOURCE_CONTINUE;
}

static const char *on_usr1;
static GtkWidget *box;
static GtkWidget *first_view;

static gboolean change_window(gpointer unused) {
  (void)unused;
  GtkWidget *next;
  if (strcmp(on_usr1, "entry") == 0) {
    next = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(next), "second");
  } else {
    next = gtk_text_view_new();
    GtkTextBuffer *old = gtk_text_view_get_buffer(GTK_TEXT_VIEW(first_view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(old, &start, &end);
    gchar *text = gtk_text_buffer_get_text(old, &start, &end, FALSE);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(next)), text, -1);
    g_free(text);
  }
  gtk_box_pack_start(GTK_BOX(box), next, TRUE, TRUE, 0);
  gtk_widget_show(next);
  gtk_widget_grab_focus(next);
  if (strcmp(on_usr1, "replace") == 0) gtk_widget_destroy(first_view);
  return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  gboolean entry = FALSE;
  const char *initial = "";
  int select_start = -1, select_end = -1;
  int first = 1;
  for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
    if (strcmp(argv[first], "--entry") == 0) entry = TRUE;
    else if (strncmp(argv[first], "--text=", 7) == 0) initial = argv[first] + 7;
    else if (strncmp(argv[first], "--paste-after=", 14) == 0) paste_after = argv[first] + 14;
    else if (strncmp(argv[first], "--on-usr1=", 10) == 0) on_usr1 = argv[first] + 10;
    else if (sscanf(argv[first], "--select=%d:%d", &select_start, &select_end) != 2) return 64;
  }
  const int rest = argc - first;
  if (rest != 1 && rest != 2) return 64;
  output = argv[first];
  if (rest == 2) paste_delay_ms = (guint)g_ascii_strtoull(argv[first + 1], NULL, 10);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Cible de dictée");
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 240);
  /* The selection asked for stays when the window takes the focus. */
  g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE, NULL);
  GtkWidget *view;
  GtkWidget *holder = window;
  if (on_usr1) {
    box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    holder = box;
  }
  if (entry) {
    view = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(view), initial);
    write_entry(GTK_EDITABLE(view), NULL);
    g_signal_connect(view, "changed", G_CALLBACK(write_entry), NULL);
    gtk_container_add(GTK_CONTAINER(holder), view);
  } else {
    view = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(holder), view);
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_text_buffer_set_text(buffer, initial, -1);
    write_contents(buffer, NULL);
    g_signal_connect(buffer, "changed", G_CALLBACK(write_contents), NULL);
    g_signal_connect(buffer, "mark-set", G_CALLBACK(write_selection), NULL);
    if (paste_delay_ms > 0) g_signal_connect(view, "paste-clipboard", G_CALLBACK(paste_later), NULL);
  }
  first_view = view;
  if (on_usr1) g_unix_signal_add(SIGUSR1, change_window, NULL);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(focused), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  if (entry) {
    gtk_editable_select_region(GTK_EDITABLE(view), select_start, select_start < 0 ? -1 : select_end);
    if (select_start < 0) gtk_editable_set_position(GTK_EDITABLE(view), -1);
  } else {
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_end_iter(buffer, &start);
    end = start;
    if (select_start >= 0) {
      gtk_text_buffer_get_iter_at_offset(buffer, &start, select_start);
      gtk_text_buffer_get_iter_at_offset(buffer, &end, select_end);
    }
    gtk_text_buffer_select_range(buffer, &start, &end);
  }
  gtk_window_present(GTK_WINDOW(window));
  g_timeout_add(500, ask_for_focus, window);
  gtk_main();
  return 0;
}
