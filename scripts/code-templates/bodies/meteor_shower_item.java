package {{PACKAGE}};

import java.util.Iterator;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.util.RandomSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.item.ItemEntity;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.Item;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.item.Items;
import net.minecraft.world.level.Level;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;
import net.neoforged.neoforge.event.tick.LevelTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private record Shower(ResourceKey<Level> dimension, Item item, long until) {
    }

    private static final Map<BlockPos, Shower> SHOWERS = new ConcurrentHashMap<>();

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            ResourceLocation droppedKey = ResourceLocation.tryParse({{DROPPEDITEM}});
            Item dropped = droppedKey == null ? Items.AIR : @regGet(BuiltInRegistries.ITEM, droppedKey);
            if (dropped == null || dropped == Items.AIR) {
                return;
            }
            long until = serverLevel.getGameTime() + {{DURATIONSECONDS}} * 20L;
            SHOWERS.put(player.blockPosition(), new Shower(serverLevel.dimension(), dropped, until));
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }

    @SubscribeEvent
    public static void onLevelTick(LevelTickEvent.Post event) {
        if (!(event.getLevel() instanceof ServerLevel serverLevel) || SHOWERS.isEmpty() || serverLevel.getGameTime() % 4 != 0) {
            return;
        }
        long now = serverLevel.getGameTime();
        RandomSource random = serverLevel.getRandom();
        int radius = {{RADIUS}};
        Iterator<Map.Entry<BlockPos, Shower>> showers = SHOWERS.entrySet().iterator();
        while (showers.hasNext()) {
            Map.Entry<BlockPos, Shower> entry = showers.next();
            Shower shower = entry.getValue();
            if (shower.dimension() != serverLevel.dimension()) {
                continue;
            }
            if (now >= shower.until()) {
                showers.remove();
                continue;
            }
            BlockPos center = entry.getKey();
            // From high above the shower rather than the very top, so the items land while it lasts.
            double y = Math.min(@maxY(serverLevel) - 1, center.getY() + 48);
            double x = center.getX() + 0.5 + (random.nextDouble() * 2.0 - 1.0) * radius;
            double z = center.getZ() + 0.5 + (random.nextDouble() * 2.0 - 1.0) * radius;
            ItemEntity meteor = new ItemEntity(serverLevel, x, y, z, new ItemStack(shower.item()));
            meteor.setDeltaMovement(0.0, -1.5, 0.0);
            serverLevel.addFreshEntity(meteor);
        }
    }
}
