import { describe, expect, it } from "vitest";
import { cachedPreview, forgetPreview, rememberPreview } from "./previews";

describe("preview cache", () => {
  it("keys on height as well as width, and forgets one brush's previews", () => {
    rememberPreview("gpen", "w", 150, 38, "data:a");
    rememberPreview("gpen", "w", 150, 60, "data:b");
    rememberPreview("gpen-2", "w", 150, 38, "data:c");
    expect(cachedPreview("gpen", "w", 150, 38)).toBe("data:a");
    expect(cachedPreview("gpen", "w", 150, 60)).toBe("data:b");
    forgetPreview("gpen");
    expect(cachedPreview("gpen", "w", 150, 38)).toBeUndefined();
    expect(cachedPreview("gpen", "w", 150, 60)).toBeUndefined();
    expect(cachedPreview("gpen-2", "w", 150, 38)).toBe("data:c");
  });
});
