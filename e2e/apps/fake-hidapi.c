/* A SpeechMike for the end-to-end tests, where no HID device can be plugged
 * in: preloaded into the application (LD_PRELOAD), it stands in for the HID
 * library and plays a device scripted through the files of the folder
 * TOLVEK_FAKE_HID_DIR:
 *
 *   present    while it exists, one SpeechMike Premium (0911:0c1c, vendor
 *              collection 0xffa0/1) is enumerated; removing it unplugs the
 *              device: the next read of an open handle fails
 *   reports    input reports, one a line in hexadecimal ("80 00 ... 01"),
 *              each read once, in order, by the handle open when it was
 *              written
 *   written    every output report the application writes, one a line
 *
 * Without the variable, nothing is enumerated.
 */
#include <hidapi/hidapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

struct hid_device_ {
  long offset; /* how far into `reports` this handle has read */
};

static const char *dir(void) { return getenv("TOLVEK_FAKE_HID_DIR"); }

static void file_in(char *out, size_t size, const char *name) { snprintf(out, size, "%s/%s", dir(), name); }

static int present(void) {
  char path[4096];
  if (!dir()) return 0;
  file_in(path, sizeof path, "present");
  return access(path, F_OK) == 0;
}

int HID_API_EXPORT hid_init(void) { return 0; }
int HID_API_EXPORT hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT *hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
  (void)vendor_id;
  (void)product_id;
  if (!present()) return NULL;
  struct hid_device_info *info = calloc(1, sizeof *info);
  info->path = strdup("fake-speechmike");
  info->vendor_id = 0x0911;
  info->product_id = 0x0c1c;
  info->usage_page = 0xffa0;
  info->usage = 1;
  info->product_string = wcsdup(L"SpeechMike Premium");
  return info;
}

void HID_API_EXPORT hid_free_enumeration(struct hid_device_info *devices) {
  while (devices) {
    struct hid_device_info *next = devices->next;
    free(devices->path);
    free(devices->product_string);
    free(devices);
    devices = next;
  }
}

hid_device HID_API_EXPORT *hid_open_path(const char *path) {
  if (!present() || strcmp(path, "fake-speechmike") != 0) return NULL;
  hid_device *device = calloc(1, sizeof(hid_device));
  char reports[4096];
  file_in(reports, sizeof reports, "reports");
  FILE *file = fopen(reports, "r");
  if (file) {
    fseek(file, 0, SEEK_END);
    device->offset = ftell(file);
    fclose(file);
  }
  return device;
}

hid_device HID_API_EXPORT *hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t *serial) {
  (void)vendor_id;
  (void)product_id;
  (void)serial;
  return NULL;
}

void HID_API_EXPORT hid_close(hid_device *device) { free(device); }

int HID_API_EXPORT hid_set_nonblocking(hid_device *device, int nonblock) {
  (void)device;
  (void)nonblock;
  return 0;
}

/* The next unread line of `reports` as bytes; 0 when there is none yet. */
static int next_report(hid_device *device, unsigned char *data, size_t length) {
  char path[4096];
  file_in(path, sizeof path, "reports");
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  int count = 0;
  char line[1024];
  if (fseek(file, device->offset, SEEK_SET) == 0 && fgets(line, sizeof line, file) && strchr(line, '\n')) {
    device->offset = ftell(file);
    char *cursor = line;
    unsigned value;
    int used;
    while ((size_t)count < length && sscanf(cursor, "%x%n", &value, &used) == 1) {
      data[count++] = (unsigned char)value;
      cursor += used;
    }
  }
  fclose(file);
  return count;
}

int HID_API_EXPORT hid_read_timeout(hid_device *device, unsigned char *data, size_t length, int milliseconds) {
  const struct timespec pause = {0, 5 * 1000 * 1000};
  for (int waited = 0;; waited += 5) {
    if (!present()) return -1;
    const int count = next_report(device, data, length);
    if (count > 0 || waited >= milliseconds) return count;
    nanosleep(&pause, NULL);
  }
}

int HID_API_EXPORT hid_read(hid_device *device, unsigned char *data, size_t length) {
  return hid_read_timeout(device, data, length, 0);
}

int HID_API_EXPORT hid_write(hid_device *device, const unsigned char *data, size_t length) {
  (void)device;
  if (!present()) return -1;
  char path[4096];
  file_in(path, sizeof path, "written");
  FILE *file = fopen(path, "a");
  if (!file) return -1;
  for (size_t i = 0; i < length; i++) fprintf(file, i ? " %02x" : "%02x", data[i]);
  fputc('\n', file);
  fclose(file);
  return (int)length;
}

const wchar_t HID_API_EXPORT *hid_error(hid_device *device) {
  (void)device;
  return present() ? L"fake HID error" : L"device unplugged";
}
