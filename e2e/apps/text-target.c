/* The focused application of the tests: a window with a text area whose
 * whole content is written to FILE after every change. Prints "ready" once
 * the window has the keyboard focus.
 *
 *   text-target FILE [PASTE_DELAY_MS]
 *
 * With a delay, a paste reads the clipboard that long after Ctrl+V, as a
 * busy application does.
 */
#include <gtk/gtk.h>
#include <stdio.h>

static const char *output;
static guint paste_delay_ms;

static gboolean paste_now(gpointer view) {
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

static void write_contents(GtkTextBuffer *buffer, gpointer unused) {
  (void)unused;
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  /* Written atomically (a reader never sees half a text), without waiting
   * for the disk. */
  g_file_set_contents_full(output, text, -1, G_FILE_SET_CONTENTS_CONSISTENT, 0644, NULL);
  g_free(text);
}

static gboolean focused(GtkWidget *window, GdkEvent *event, gpointer unused) {
  (void)window, (void)event, (void)unused;
  static gboolean told = FALSE;
  if (!told) {
    told = TRUE;
    printf("ready\n");
    fflush(stdout);
  }
  return FALSE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 2 && argc != 3) return 64;
  output = argv[1];
  if (argc == 3) paste_delay_ms = (guint)g_ascii_strtoull(argv[2], NULL, 10);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Cible de dictée");
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 240);
  GtkWidget *view = gtk_text_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  write_contents(buffer, NULL);
  g_signal_connect(buffer, "changed", G_CALLBACK(write_contents), NULL);
  if (paste_delay_ms > 0) g_signal_connect(view, "paste-clipboard", G_CALLBACK(paste_later), NULL);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(focused), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
