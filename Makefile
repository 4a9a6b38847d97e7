# Front door: each target installs what it needs, configures, builds and runs.
.PHONY: render test bench fuzz clean
render:
	scripts/render.sh $(OUT)
test:
	scripts/test.sh
bench:
	scripts/bench.sh
fuzz:
	scripts/fuzz.sh
clean:
	rm -rf build
