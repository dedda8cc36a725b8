# make run    installs what is missing, builds, starts the local backend and the application
# make test   installs what is missing, builds, runs every suite (native, web, backend, end-to-end)
# make bench  memory and first-paint figures of the running application, and the other benchmarks

BUILD_DIR ?= build/native
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all deps web native test test-native test-web test-e2e run bench clean

all: native

deps:
	@scripts/install-deps

web: deps
	@cd web && npm run build --silent

native: web
	@cmake -S native -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null
	@cmake --build $(BUILD_DIR)

test: native
	@scripts/test

run: native
	@scripts/run

bench: native
	@scripts/bench

clean:
	rm -rf build web/dist
