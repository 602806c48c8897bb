% WRITE_CHAIN_FILE  Write a chain and a target for the C++ driver quenmir_solve_chain_file.
%
%   write_chain_file(path, chain, target)
%
% The format of tests/solver/solver_support.h: "quenmir-chain 1",
% "bodyCount N", then every field in quenmir's input order as "name count"
% and its values (column-major), then "target 3" and the target, one value
% a line, in full precision. For comparing the Octave and the C++ solver on
% the same case:
%
%   rest = suite_chain('coil', 100, 1); target = suite_target(rest, 0.05, 1);
%   write_chain_file('/tmp/coil.txt', rest, target);
%   % then: build/tests/solver/quenmir_solve_chain_file /tmp/coil.txt verbose=2
function write_chain_file(path, chain, target)
  names = {'contactStrength', 'contactWidth', 'axisA', 'axisB', 'axisC', 'distalOffset', 'proximalOffset', ...
           'contactSiteA', 'contactSiteB', 'bodyPose', 'restAngleA', 'restAngleB', 'restAngleC', ...
           'anchorTarget', 'clampDirections'};
  f = fopen(path, 'w');
  if (f < 0)
    error('write_chain_file: cannot write %s', path);
  end
  fprintf(f, 'quenmir-chain 1\nbodyCount %d\n', chain.bodyCount);
  for k = 1:numel(names)
    v = double(chain.(names{k}));
    fprintf(f, '%s %d\n', names{k}, numel(v));
    fprintf(f, '%.17g\n', v(:));
  end
  fprintf(f, 'target 3\n');
  fprintf(f, '%.17g\n', target(:));
  fclose(f);
end
