% READ_CHAIN_FILE  Read a chain and a target written by write_chain_file (or the C++ test support).
%
%   [chain, target] = read_chain_file(path)
function [chain, target] = read_chain_file(path)
  f = fopen(path, 'r');
  if (f < 0)
    error('read_chain_file: cannot open %s', path);
  end
  header = fscanf(f, '%s', 1);
  version = fscanf(f, '%d', 1);
  if (~strcmp(header, 'quenmir-chain') || version ~= 1)
    fclose(f);
    error('read_chain_file: %s is not a chain file', path);
  end
  fscanf(f, '%s', 1);
  N = fscanf(f, '%d', 1);
  chain.bodyCount = N;
  rows = struct('axisA', 3, 'axisB', 3, 'axisC', 3, 'distalOffset', 3, 'proximalOffset', 3, 'contactSiteA', 3, ...
                'contactSiteB', 3, 'bodyPose', 7, 'restAngleA', 1, 'restAngleB', 1, 'restAngleC', 1, ...
                'anchorTarget', 3, 'clampDirections', 3, 'contactStrength', 1, 'contactWidth', 1);
  while (true)
    name = fscanf(f, '%s', 1);
    if (isempty(name))
      break;
    end
    count = fscanf(f, '%d', 1);
    values = fscanf(f, '%f', count);
    if (strcmp(name, 'target'))
      target = values(:);
    else
      chain.(name) = reshape(values, rows.(name), []);
    end
  end
  fclose(f);
end
