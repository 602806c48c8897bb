function host_peak_memory(moduleDir, helperDir, moduleName, n)
% HOST_PEAK_MEMORY  Peak resident memory of one call of moduleName (quenmir or
%   one of the helper modules) at N = n, against the bytes of its inputs and
%   outputs. Run it in a fresh Octave process per module: the peak is the
%   process's high-water mark (VmHWM), reset just before the call.
  addpath(moduleDir);
  addpath(helperDir);
  addpath(fileparts(mfilename('fullpath')));
  module = str2func(moduleName);
  small = host_chain_inputs(1);
  [x, y, z] = module(small{:});  % loads the module before anything is measured
  clear x y z small;
  base = residentKiB('VmRSS');
  args = host_chain_inputs(n);
  resetPeak();
  before = residentKiB('VmRSS');
  [values, gradient, contact] = module(args{:});
  peak = residentKiB('VmHWM');

  inputBytes = 8 * sum(cellfun(@numel, args));
  outputBytes = 8 * (numel(values) + numel(contact)) + (8 + 8) * nzmax(gradient) + 8 * (columns(gradient) + 1);
  mib = @(bytes) bytes / 2^20;
  printf('%s, N = %d: inputs %.1f MiB, outputs %.1f MiB (values, sparse gradient, contact gradient)\n', ...
         moduleName, n, mib(inputBytes), mib(outputBytes));
  printf('  resident before the inputs %.1f MiB, before the call %.1f MiB, peak of the call %.1f MiB\n', ...
         base / 1024, before / 1024, peak / 1024);
  printf('  peak above the Octave baseline: %.1f MiB = %.2f x (inputs + outputs); the call itself added %.1f MiB = %.2f x outputs\n', ...
         (peak - base) / 1024, (peak - base) * 1024 / (inputBytes + outputBytes), ...
         (peak - before) / 1024, (peak - before) * 1024 / outputBytes);
end

function kib = residentKiB(field)
  text = fileread('/proc/self/status');
  kib = str2double(regexp(text, [field ':\s*(\d+)'], 'tokens', 'once'){1});
end

% Writing 5 to clear_refs resets the high-water mark to the current resident size.
function resetPeak()
  fid = fopen('/proc/self/clear_refs', 'w');
  if fid < 0
    error('cannot reset the peak resident size (/proc/self/clear_refs)');
  end
  fprintf(fid, '5');
  fclose(fid);
end
