% Checks chain_plot: the rods it draws are the chain's own joint points (one
% line object, NaN between bodies, also for 10^5 bodies), the clamp, tip and
% target marks stand where they belong, a reference is drawn beneath, the
% arguments are checked, and a picture is saved through pngcairo, which
% needs no Ghostscript.  Prints "SKIP:" and ends when no graphics toolkit
% can draw here (CTest counts that as skipped).  Run by CTest through
% octave-cli with the modules, toolbox/ and this folder on the path.

function test_chain_plot()
  if (~any(strcmp(available_graphics_toolkits(), 'gnuplot')) || system('command -v gnuplot >/dev/null 2>&1') ~= 0)
    fprintf('SKIP: no graphics toolkit that draws without a display (install gnuplot-nox)\n');
    return;
  end
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
  check_drawing();
  check_long_chain();
  check_refusals();
  check_saved_picture();
  fprintf('all chain_plot checks passed\n');
end

function check_drawing()
  N = 6;
  reference = chain_build(N);
  chain = apply_chain_step(reference, chain_disturbance(N, 0.1, 0.2));   % open joints
  chain.anchorTarget = [1; 2; 3];
  f = figure('visible', 'off');
  h = chain_plot(chain, reference);
  lines = findobj(gca(), 'type', 'line');
  expect(numel(lines) == 5, 'expected 5 line objects (rods, reference, 3 marks), got %d', numel(lines));
  origins = chain.bodyPose(1:3, :);
  near = origins + chain.proximalOffset;
  far = origins + chain.distalOffset;
  for k = 1:3
    expected = reshape([near(k, :); far(k, :); nan(1, N)], 1, []);
    drawn = get(h.chain, {'xdata', 'ydata', 'zdata'}){k};
    expect(isequaln(drawn(:).', expected), 'coordinate %d of the rods is not the joint points', k);
  end
  grey = get(h.reference, 'xdata');
  expect(isequaln(grey(:).', reshape([reference.bodyPose(1, :) + reference.proximalOffset(1, :); ...
                                      reference.bodyPose(1, :) + reference.distalOffset(1, :); nan(1, N)], 1, [])), ...
         'the reference is not drawn from its own joint points');
  where = @(handle) [get(handle, 'xdata'); get(handle, 'ydata'); get(handle, 'zdata')];
  expect(isequal(where(h.clamp), [0; 0; 0]), 'the clamp mark is not at the world origin');
  expect(isequal(where(h.tip), chain.contactSiteB(:, 1)), 'the tip mark is not at contactSiteB of body 0');
  expect(isequal(where(h.target), chain.anchorTarget), 'the target mark is not at anchorTarget');
  expect(~ishold(), 'chain_plot left hold on');
  close(f);
end

% 10^5 bodies: still one line object for the rods.
function check_long_chain()
  N = 1e5;
  chain = chain_build(N);
  f = figure('visible', 'off');
  started = tic;
  h = chain_plot(chain);
  seconds = toc(started);
  expect(numel(findobj(gca(), 'type', 'line')) == 4 && isempty(h.reference), 'a long chain drew more than 4 line objects');
  expect(numel(get(h.chain, 'xdata')) == 3 * N, 'the rods of %d bodies hold %d points', N, numel(get(h.chain, 'xdata')));
  close(f);
  fprintf('  %d bodies drawn as one line object in %.2f s\n', N, seconds);
end

function check_refusals()
  good = chain_build(4);
  bad = good;
  bad.axisA = bad.axisA.';
  f = figure('visible', 'off');
  cases = {
    @() chain_plot(zeros(3)), ...
        'chain_plot: the first argument must be a chain struct (see chain_build), got a 3 x 3 double; call chain_plot(chain, reference)'
    @() chain_plot(bad), 'chain_plot: chain.axisA must be 3 x 4 (3 x bodyCount), got 4 x 3'
    @() chain_plot(good, 7), ...
        'chain_plot: the second argument must be a chain struct (see chain_build), got a 1 x 1 double; call chain_plot(chain, reference)'
  };
  for k = 1:size(cases, 1)
    message = '(no error)';
    try
      cases{k, 1}();
    catch failure
      message = failure.message;
    end
    expect(strcmp(message, cases{k, 2}), 'refusal %d:\n  expected: %s\n  got:      %s', k, cases{k, 2}, message);
  end
  close(f);
end

% The README's way of saving: an invisible 800 x 600 figure printed through
% pngcairo, with the chain at rest beneath the moved one in a grey that
% shows: dark enough to see on white.  The same picture without the chain
% at rest tells its pixels from the labels' antialiased grey.
function check_saved_picture()
  chain = chain_build(30);
  moved = apply_chain_step(chain, repmat([0; 0; 6; 0; 0; 0], 30, 1));   % apart from the chain at rest
  [picture, bytes] = saved_picture(moved, chain);
  expect(size(picture, 3) == 3 && numel(unique(picture(:))) > 2, 'the picture is blank');
  expect(size(picture, 1) == 600 && size(picture, 2) == 800, 'the picture is %d x %d, not 800 x 600', ...
         size(picture, 2), size(picture, 1));
  shown = dark_grey_pixels(picture) - dark_grey_pixels(saved_picture(moved, []));
  expect(shown >= 150, 'the chain at rest adds only %d dark grey pixels to the picture', shown);
  fprintf('  picture saved through -dpngcairo (%d bytes, %d x %d, the chain at rest in %d dark grey pixels)\n', ...
          bytes, size(picture, 2), size(picture, 1), shown);
end

function [picture, bytes] = saved_picture(chain, reference)
  file = [tempname(), '.png'];
  f = figure('visible', 'off', 'position', [0 0 800 600]);
  chain_plot(chain, reference);
  quiet = warning('off', 'print:nogs');   % pngcairo needs no Ghostscript
  print(f, file, '-dpngcairo');
  warning(quiet);
  close(f);
  listing = dir(file);
  expect(~isempty(listing) && listing.bytes > 1000, 'no picture was written to %s', file);
  bytes = listing.bytes;
  picture = imread(file);
  delete(file);
end

% Pixels of a neutral grey no lighter than 60% white (the grid is lighter,
% the marks and text darker or coloured).
function count = dark_grey_pixels(picture)
  pixels = double(reshape(picture, [], 3));
  count = sum(max(pixels, [], 2) - min(pixels, [], 2) <= 12 & pixels(:, 1) >= 60 & pixels(:, 1) <= 153);
end
