// Names the start page sets before any module runs.
interface Window {
  TARNEL_STORE?: string;
  TARNEL_DB?: string;
}
