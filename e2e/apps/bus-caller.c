/* Method calls on the session bus over one connection kept for the whole
 * run, as a desktop panel holds its own: the tests time the application,
 * not the start of a process and its connection to the bus.
 *
 *   bus-caller
 *
 * Prints "ready" once connected. Then reads one call a line on stdin, its
 * fields separated by tabs:
 *
 *   DEST	OBJECT-PATH	INTERFACE	METHOD	ARGUMENTS
 *
 * ARGUMENTS being the call's parameters as one GVariant tuple in text form,
 * with their types where the text alone does not tell them, for instance
 * "(5, 'clicked', <0>, uint32 0)". Answers each call with one line:
 * "ok REPLY" (the reply in GVariant text form) or "error MESSAGE". Ends at
 * the end of stdin.
 */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

#define FIELDS 5
#define CALL_TIMEOUT_MS 25000

static void answer(const char *kind, const char *text) {
  /* One line per answer: a line break in a message would split it. */
  gchar *flat = g_strdelimit(g_strdup(text), "\n", ' ');
  printf("%s %s\n", kind, flat);
  fflush(stdout);
  g_free(flat);
}

static void call(GDBusConnection *bus, char *line) {
  gchar **fields = g_strsplit(line, "\t", FIELDS);
  if (g_strv_length(fields) != FIELDS) {
    answer("error", "a call has five fields separated by tabs");
    g_strfreev(fields);
    return;
  }
  GError *error = NULL;
  GVariant *arguments = g_variant_parse(NULL, fields[4], NULL, NULL, &error);
  if (arguments != NULL && !g_variant_is_of_type(arguments, G_VARIANT_TYPE_TUPLE)) {
    g_variant_unref(arguments);
    arguments = NULL;
    g_set_error_literal(&error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "the arguments are not a tuple");
  }
  if (arguments == NULL) {
    answer("error", error->message);
    g_error_free(error);
    g_strfreev(fields);
    return;
  }
  GVariant *reply = g_dbus_connection_call_sync(bus, fields[0], fields[1], fields[2], fields[3], arguments, NULL,
                                                G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, NULL, &error);
  if (reply == NULL) {
    answer("error", error->message);
    g_error_free(error);
  } else {
    gchar *text = g_variant_print(reply, TRUE);
    answer("ok", text);
    g_free(text);
    g_variant_unref(reply);
  }
  g_strfreev(fields);
}

int main(void) {
  GError *error = NULL;
  GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
  if (bus == NULL) {
    fprintf(stderr, "bus-caller: %s\n", error->message);
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  char *line = NULL;
  size_t size = 0;
  ssize_t length;
  while ((length = getline(&line, &size, stdin)) >= 0) {
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    if (line[0] != '\0') call(bus, line);
  }
  free(line);
  g_object_unref(bus);
  return 0;
}
